// Reading the catalog: the counter's search, the product list with its totals and filters, one
// product, the categories, and buy prices hidden from workers without `costs`.
#include <gtest/gtest.h>

#include <algorithm>

#include "api_fixture.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;

class SearchTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ownerId = setupOwner();
  }
  json search(const std::string& q) {
    // The query is URL-encoded, and the call expects 200. A non-blank query answers an object with
    // exact and items.
    Reply r = get("/api/search?q=" + httplib::detail::encode_query_param(q));
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body;
  }
  std::vector<std::string> hitNames(const json& answer) {
    std::vector<std::string> out;
    // Joins each hit's product name and variant label with "/" so the ordering of hits can be
    // compared.
    for (const auto& h : answer["items"]) out.push_back(h["name"].get<std::string>() + "/" + h["label"].get<std::string>());
    return out;
  }
  json list(const std::string& query = "") { return get("/api/products" + query).body; }
  // Writes straight to the database, past the API's checks, to reach states a save would refuse.
  void exec(const std::string& sql, const Args& args = {}) { ASSERT_TRUE(app->db.q().exec(sql, args)); }
  int64_t ownerId = 0;
};

TEST_F(SearchTest, ExactHitsByVariantBarcodeSkuAndPackBarcode) {
  json water = createProduct({{"name", "ماء"},
                              {"price", 40},
                              {"buyPrice", 25},
                              {"wholesalePrice", 35},
                              {"variants",
                               {{{"label", "صغير"}, {"barcode", "6130001"}, {"sku", "W-S"}, {"qty", 12}},
                                {{"label", "كبير"}, {"barcode", "6130002"}, {"price", 70}, {"buyPrice", 50}}}},
                              {"packs", {{{"name", "رزمة"}, {"qty", 6}, {"price", 220}, {"barcode", "6130006"}},
                                         {{"qty", 3}, {"price", 115}, {"barcode", "6130003"}}}}});
  json small = water["variants"][0], large = water["variants"][1];

  json byBarcode = search(" 6130002 ");
  // The query is trimmed. A hit is exact when the query equals a sellable variant's barcode or
  // SKU, or an active pack's barcode.
  EXPECT_EQ(byBarcode["exact"], true);
  ASSERT_EQ(byBarcode["items"].size(), 1u);
  json hit = byBarcode["items"][0];
  EXPECT_EQ(hit["id"], large["id"]);
  EXPECT_EQ(hit["productId"], water["id"]);
  // price is the variant's own price when set, otherwise the product's. vPrice is the variant's
  // own price only, and buyPrice falls back the same way. wholesalePrice comes from the product.
  EXPECT_EQ(hit["price"], 70);
  EXPECT_EQ(hit["vPrice"], 70);
  EXPECT_EQ(hit["buyPrice"], 50);
  EXPECT_EQ(hit["wholesalePrice"], 35);
  EXPECT_EQ(hit["name"], "ماء");
  EXPECT_FALSE(hit.contains("pack"));
  ASSERT_EQ(hit["packs"].size(), 2u);
  EXPECT_EQ(hit["packs"][0]["qty"], 3.0);  // by units

  json bySku = search("W-S");
  EXPECT_EQ(bySku["exact"], true);
  EXPECT_EQ(bySku["items"][0]["id"], small["id"]);
  EXPECT_EQ(bySku["items"][0]["price"], 40);       // the product's price
  EXPECT_TRUE(bySku["items"][0]["vPrice"].is_null());
  EXPECT_EQ(bySku["items"][0]["buyPrice"], 25);

  json byPack = search("6130003");
  EXPECT_EQ(byPack["exact"], true);
  ASSERT_EQ(byPack["items"].size(), 1u);
  // A pack scan is answered on the product's first active variant, with the scanned pack attached.
  // The pack carries its units, its price, the product id and its default name.
  EXPECT_EQ(byPack["items"][0]["id"], small["id"]);  // the first active variant
  json pack = byPack["items"][0]["pack"];
  EXPECT_EQ(pack["qty"], 3.0);
  EXPECT_EQ(pack["price"], 115);
  EXPECT_EQ(pack["productId"], water["id"]);
  EXPECT_EQ(pack["name"], "×3");

  // With its first variant stopped, a pack scan lands on the next active one.
  createProduct({{"id", water["id"]}, {"name", "ماء"}, {"price", 40}, {"buyPrice", 25},
                 {"variants", {{{"id", small["id"]}, {"label", "صغير"}, {"barcode", "6130001"}, {"active", false}}}}});
  // With the first variant stopped, the pack scan now answers on the next active variant, the
  // large one.
  EXPECT_EQ(search("6130003")["items"][0]["id"], large["id"]);
}

TEST_F(SearchTest, WhatIsNotSellableIsNeverAHit) {
  json p = createProduct({{"name", "علبة"},
                          {"variants", {{{"label", "أ"}, {"barcode", "5550001"}}, {{"label", "ب"}, {"barcode", "5550002"}}}},
                          {"packs", {{{"qty", 2}, {"price", 9}, {"barcode", "5550009"}}}}});
  createProduct({{"id", p["id"]}, {"name", "علبة"},
                 {"variants", {{{"id", p["variants"][1]["id"]}, {"label", "ب"}, {"barcode", "5550002"}, {"active", false}}}}});
  json stopped = search("5550002");  // stopped variant: no exact hit, and the loose search skips it too
  EXPECT_EQ(stopped["exact"], false);
  EXPECT_EQ(stopped["items"], json::array());
  // A blank query answers a bare empty array rather than an object.
  EXPECT_EQ(search("   "), json::array());

  createProduct({{"name", "بدون رمز"}, {"variants", {{{"label", "x"}, {"sku", ""}}}}});
  EXPECT_EQ(search("x")["exact"], false);  // an empty SKU never equals anything

  // Once the product is archived, neither its variants nor its packs are hits.
  EXPECT_EQ(post("/api/products/" + p["id"].dump() + "/archive", {{"active", false}}).status, 200);
  EXPECT_EQ(search("5550001")["items"], json::array());
  EXPECT_EQ(search("5550009")["items"], json::array());  // pack of an archived product
}

TEST_F(SearchTest, LooseSearchRanksNameStartsFirstThenByName) {
  for (const char* name : {"xab", "abc", "zzz", "Abd"}) createProduct({{"name", name}});
  createProduct({{"name", "قهوة"}, {"brand", "ab-brand"}, {"variants", {{{"label", "2"}}, {{"label", "1"}}}}});
  // Loose matches ignore letter case and also search the brand, so the coffee product matches
  // through "ab-brand". Names that start with the query come first, then the others, each group
  // ordered by name. A product's variants are ordered by label.
  json hits = search("ab");
  EXPECT_EQ(hits["exact"], false);
  EXPECT_EQ(hitNames(hits), (std::vector<std::string>{"Abd/", "abc/", "xab/", "قهوة/1", "قهوة/2"}));
  for (int i = 0; i < 45; ++i) createProduct({{"name", "ab " + std::to_string(i)}});
  // 50 variants now match: 45 new ones, four from before and the coffee product's two. The answer
  // is capped at 40.
  EXPECT_EQ(search("ab")["items"].size(), 40u);
  EXPECT_EQ(search("a_c")["items"].size(), 1u);  // "_" is a wildcard of the database's LIKE
}

TEST_F(SearchTest, ProductListCarriesTotalsPerProduct) {
  json p = createProduct({{"name", "قميص"},
                          {"buyPrice", 100},
                          {"price", 300},
                          {"minStock", 5},
                          {"category", "ملابس"},
                          {"variants",
                           {{{"label", "S"}, {"barcode", "71"}, {"qty", 2.5}, {"price", 320}},
                            {{"label", "M"}, {"barcode", "72"}, {"qty", 1}, {"buyPrice", 150}, {"price", 350}},
                            {{"label", "L"}, {"qty", 7}}}},
                          {"packs", {{{"qty", 3}, {"price", 800}}}}});
  // Stop L: it still counts as a variant but not in the stock.
  createProduct({{"id", p["id"]}, {"name", "قميص"}, {"buyPrice", 100}, {"price", 300}, {"minStock", 5},
                 {"categoryId", p["categoryId"]},
                 {"variants", {{{"id", p["variants"][2]["id"]}, {"label", "L"}, {"active", false}}}}});
  // reserved has no field in the save, so it is set directly on the S variant.
  exec("UPDATE variants SET reserved = 0.5 WHERE id = ?", {p["variants"][0]["id"].get<int64_t>()});
  json rowsOut = list();
  ASSERT_EQ(rowsOut.size(), 1u);
  json r = rowsOut[0];
  EXPECT_EQ(r["name"], "قميص");
  EXPECT_EQ(r["category"], "ملابس");
  // Stock sums the active variants only: 2.5 + 1 = 3.5, with stopped L's 7 left out. L is still
  // counted among the 3 variants.
  EXPECT_DOUBLE_EQ(r["stock"].get<double>(), 3.5);
  EXPECT_DOUBLE_EQ(r["reserved"].get<double>(), 0.5);
  EXPECT_EQ(r["variants"], 3);
  EXPECT_EQ(r["packs"], 1);
  // maxVprice is the highest variant's own price, 350.
  EXPECT_EQ(r["maxVprice"], 350);
  // stockValue multiplies each active variant's stock by its own buy price, or the product's when
  // unset. That gives 2.5×100 + 1×150 = 400. Barcodes are joined with commas in no fixed order.
  EXPECT_EQ(r["stockValue"], 2.5 * 100 + 1 * 150);
  std::string barcodes = r["barcodes"].get<std::string>();
  EXPECT_TRUE(barcodes == "71,72" || barcodes == "72,71") << barcodes;

  json plain = createProduct({{"name", "بسيط"}});
  json second = list()[0];
  EXPECT_EQ(second["id"], plain["id"]);  // most recently updated first
  // Without barcodes or variant prices these fields are null, while stock and stockValue are 0,
  // not null.
  EXPECT_TRUE(second["barcodes"].is_null());
  EXPECT_TRUE(second["maxVprice"].is_null());
  EXPECT_EQ(second["stock"], 0);
  EXPECT_EQ(second["stockValue"], 0);

  // A product whose only variant is stopped (only possible in older files).
  exec("UPDATE variants SET active = 0, qty = 4 WHERE product_id = ?", {plain["id"].get<int64_t>()});
  json stoppedRow = list()[0];
  // The stopped variant's stock of 4 is not counted, but the variant still is.
  EXPECT_EQ(stoppedRow["stock"], 0);
  EXPECT_EQ(stoppedRow["variants"], 1);
}

TEST_F(SearchTest, ProductListFiltersCombine) {
  // Every product shares one brand. Each has a SKU of "SKU-" plus its name and a barcode of "B-"
  // plus its name.
  auto make = [&](const std::string& name, double qty, double minStock, const std::string& category = "") {
    return createProduct({{"name", name}, {"brand", "ماركة"}, {"minStock", minStock}, {"category", category},
                          {"variants", {{{"sku", "SKU-" + name}, {"barcode", "B-" + name}, {"qty", qty}}}}});
  };
  make("low", 2, 5, "أ");
  make("ok", 9, 5, "أ");
  make("zero", 0, 5);
  make("negative", -1, 0);
  make("edge", 5, 5);
  json archived = make("old", 1, 0);
  post("/api/products/" + archived["id"].dump() + "/archive", {{"active", false}});
  int64_t cat = scalarInt(app->db.q(), "SELECT id FROM categories WHERE name = 'أ'");

  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    for (const auto& r : list(query)) out.push_back(r["name"]);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(""), (V{"edge", "low", "negative", "ok", "zero"}));
  // low takes stock above zero and up to minStock, so edge (5 of 5) counts. out takes stock at or
  // below zero.
  EXPECT_EQ(names("?filter=low"), (V{"edge", "low"}));
  EXPECT_EQ(names("?filter=out"), (V{"negative", "zero"}));
  // Archived products appear only under filter=archived.
  EXPECT_EQ(names("?filter=archived"), (V{"old"}));
  EXPECT_EQ(names("?category=" + std::to_string(cat)), (V{"low", "ok"}));
  // category and filter combine, so both must match.
  EXPECT_EQ(names("?category=" + std::to_string(cat) + "&filter=low"), (V{"low"}));
  EXPECT_EQ(names("?q=B-zero"), (V{"zero"}));         // a whole barcode
  EXPECT_EQ(names("?q=B-zer"), V{});                  // not part of one
  EXPECT_EQ(names("?q=sku-neg"), (V{"negative"}));   // part of a SKU, any letter case
  // The encoded text is the shared brand. It matches all five active products, and the archived
  // one stays out.
  EXPECT_EQ(names("?q=%D9%85%D8%A7%D8%B1%D9%83%D8%A9").size(), 5u);  // the brand
}

TEST_F(SearchTest, ProductDetailAndCategories) {
  json p = createProduct({{"name", "شاي"}, {"category", "مشروبات"}, {"variants", {{{"label", "أخضر"}}, {{"label", "أسود"}}}}});
  json detail = get("/api/products/" + p["id"].dump()).body;
  // The detail answer is exactly what the save answered.
  EXPECT_EQ(detail, p);
  for (const char* key : {"id", "name", "nameFr", "categoryId", "brand", "unit", "buyPrice", "price", "wholesalePrice",
                          "minStock", "photo", "note", "active", "createdAt", "updatedAt", "category", "variants", "packs"})
    EXPECT_TRUE(detail.contains(key)) << key;
  for (const char* key : {"id", "label", "sku", "barcode", "qty", "reserved", "price", "buyPrice", "active"})
    EXPECT_TRUE(detail["variants"][0].contains(key)) << key;
  // Variants come in id order.
  EXPECT_LT(detail["variants"][0]["id"], detail["variants"][1]["id"]);
  for (const char* path : {"/api/products/999", "/api/products/abc"}) {
    Reply r = get(path);
    // Both an unknown id and a non-numeric id answer 404 with the not-found message.
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body["error"], "غير موجود") << path;
  }

  createProduct({{"name", "قهوة"}, {"category", "مشروبات"}});
  json gone = createProduct({{"name", "عصير"}, {"category", "مشروبات"}});
  post("/api/products/" + gone["id"].dump() + "/archive", {{"active", false}});
  // The default category, id 1, comes first. n counts only active products, so the archived juice
  // leaves 2.
  EXPECT_EQ(get("/api/categories").body,
            (json{{{"id", 1}, {"name", "عام"}, {"n", 0}}, {{"id", p["categoryId"]}, {"name", "مشروبات"}, {"n", 2}}}));
}

// Every answer of the catalog that carries buy prices, read by a worker without `costs`.
TEST_F(SearchTest, BuyPricesAreHiddenFromWorkersWithoutCosts) {
  json p = createProduct({{"name", "عسل"}, {"buyPrice", 800}, {"price", 1000},
                          {"variants", {{{"barcode", "4401"}, {"buyPrice", 850}, {"qty", 3}}}},
                          {"packs", {{{"qty", 2}, {"price", 1900}, {"barcode", "4402"}}}}});
  // The worker may read and count stock, but has no costs permission.
  signInAsWorker({{"products", true}, {"stock", true}});
  // Walks the answer recursively. It fails when an object at any depth carries one of these cost
  // keys.
  std::function<void(const json&, const std::string&)> noCosts = [&](const json& v, const std::string& where) {
    if (v.is_object()) {
      for (const char* key : {"buyPrice", "vBuyPrice", "stockValue", "cost", "profit", "value"})
        EXPECT_FALSE(v.contains(key)) << where << " has " << key << ": " << v.dump();
      for (const auto& [k, inner] : v.items()) noCosts(inner, where);
    } else if (v.is_array()) {
      for (const auto& inner : v) noCosts(inner, where);
    }
  };
  const std::string id = p["id"].dump();
  // The replies are fetched in this order. The save re-saves the product, and the count posts a
  // counted quantity of 1 for its variant.
  const std::pair<std::string, Reply> answers[] = {
      {"list", get("/api/products")},
      {"detail", get("/api/products/" + id)},
      {"exact search", get("/api/search?q=4401")},
      {"pack search", get("/api/search?q=4402")},
      {"loose search", get("/api/search?q=%D8%B9%D8%B3%D9%84")},
      {"save", post("/api/products", {{"id", p["id"]}, {"name", "عسل"}, {"price", 1000}})},
      {"count", post("/api/stock/count", {{"items", {{{"variantId", p["variants"][0]["id"]}, {"counted", 1}}}}})},
  };
  for (const auto& [what, r] : answers) {
    EXPECT_EQ(r.status, 200) << what << ": " << r.text;
    // Each reply must be 200 with a real JSON body, so an empty or unparsed answer cannot pass the
    // cost check by having no keys.
    EXPECT_FALSE(r.body.is_null()) << what;
    noCosts(r.body, what);
  }
}

}  // namespace
}  // namespace vs
