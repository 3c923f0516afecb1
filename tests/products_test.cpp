// Saving products with their variants and packs, archiving, and categories.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "api_products.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;

class ProductsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ownerId = setupOwner();
  }
  // Runs a query that returns one integer. It is used here for row counts and for the barcode
  // counter.
  int64_t count(const std::string& sql, const Args& args = {}) { return scalarInt(app->db.q(), sql, args); }
  // Everything a save may write; equal snapshots mean a refused save left nothing behind.
  json snapshot() {
    // Each table is read in id order so two snapshots compare row by row. Audit rows keep only
    // action and detail.
    Q q = app->db.q();
    return {rows(q, "SELECT * FROM products ORDER BY id").value(), rows(q, "SELECT * FROM variants ORDER BY id").value(),
            rows(q, "SELECT * FROM packs ORDER BY id").value(), rows(q, "SELECT * FROM movements ORDER BY id").value(),
            rows(q, "SELECT action, detail FROM audit ORDER BY id").value(),
            rows(q, "SELECT * FROM categories ORDER BY id").value()};
  }
  // This is the id setupOwner returns. It is checked against user_id in the movements and audit
  // rows the owner's saves write.
  int64_t ownerId = 0;
};

TEST_F(ProductsTest, NewProductWithoutVariantsGetsOneBlankVariantAndAnEditKeepsThem) {
  // The name is trimmed of surrounding spaces. The unit "kg" is kept as sent.
  json p = createProduct({{"name", "  قلم أزرق  "}, {"price", 50}, {"unit", "kg"}});
  EXPECT_EQ(p["name"], "قلم أزرق");
  EXPECT_EQ(p["unit"], "kg");
  EXPECT_EQ(p["active"], 1);
  // A product saved without variants gets exactly one blank variant: empty label, null barcode and
  // price, zero stock, and no packs.
  ASSERT_EQ(p["variants"].size(), 1u);
  json v = p["variants"][0];
  EXPECT_EQ(v["label"], "");
  EXPECT_TRUE(v["barcode"].is_null());
  EXPECT_TRUE(v["price"].is_null());
  EXPECT_EQ(v["qty"], 0);
  EXPECT_EQ(p["packs"], json::array());

  // An edit that sends the id but no variants keeps the variants and createdAt, and updates the
  // same product row.
  json edited = createProduct({{"id", p["id"]}, {"name", "قلم"}, {"price", 60}});
  EXPECT_EQ(edited["variants"], p["variants"]);
  EXPECT_EQ(edited["createdAt"], p["createdAt"]);
  EXPECT_EQ(count("SELECT count(*) FROM products"), 1);
}

TEST_F(ProductsTest, OpeningStockIsRoundedAndRecordedAsOneMovement) {
  struct Case {
    json qty;
    double stock;
    int movements;
  };
  // Each case is the qty sent, the stock expected, and the movements expected. Quantities round to
  // three decimals (0.12345 → 0.123, 1.2346 → 1.235). Zero or null stock writes no movement, while
  // a negative opening stock is still recorded.
  const Case cases[] = {{5, 5, 1}, {0, 0, 0}, {nullptr, 0, 0}, {0.12345, 0.123, 1}, {1.2346, 1.235, 1}, {-2, -2, 1}};
  for (const auto& c : cases) {
    json p = createProduct({{"name", "أرز"}, {"variants", {{{"label", "كيس"}, {"qty", c.qty}}}}});
    int64_t vid = p["variants"][0]["id"].get<int64_t>();
    EXPECT_DOUBLE_EQ(p["variants"][0]["qty"].get<double>(), c.stock) << c.qty;
    json moves = rows(app->db.q(), "SELECT delta, qty_after, reason, ref_type, ref_id, user_id FROM movements WHERE "
                                   "variant_id = ?", {vid}).value();
    ASSERT_EQ(moves.size(), static_cast<size_t>(c.movements)) << c.qty;
    if (c.movements) {
      // The single movement has delta and qtyAfter both equal to the opening stock. Its reason is
      // "opening", it points back to the product, and it names the saving user.
      EXPECT_EQ(moves[0], (json{{"delta", c.stock}, {"qtyAfter", c.stock}, {"reason", "opening"}, {"refType", "product"},
                                {"refId", p["id"]}, {"userId", ownerId}}));
    }
  }
  json p = createProduct({{"name", "سكر"}, {"minStock", 2.0005}, {"packs", {{{"qty", 2.0004}, {"price", 10}}}}});
  // The same three-decimal rounding applies to minimum stock (2.0005 → 2.001) and to pack units
  // (2.0004 → 2.0).
  EXPECT_DOUBLE_EQ(p["minStock"].get<double>(), 2.001);
  EXPECT_DOUBLE_EQ(p["packs"][0]["qty"].get<double>(), 2.0);
}

TEST_F(ProductsTest, TextsAreTrimmedAndCutInCharactersNotBytes) {
  // arabic(n) builds n characters of two bytes each, so a limit counted in bytes would give half
  // as many characters or split one.
  auto arabic = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "ب";
    return s;
  };
  json p = createProduct({{"name", " " + arabic(130) + " "},
                          {"nameFr", std::string(121, 'e')},
                          {"brand", arabic(61)},
                          {"note", arabic(2001)},
                          {"category", arabic(61)},
                          {"variants", {{{"label", arabic(61)}, {"sku", std::string(41, 's')}, {"barcode", " 123 "}}}},
                          {"packs", {{{"name", arabic(61)}, {"qty", 2}, {"price", 5}}}}});
  // The limits in characters are name 120 after trimming, nameFr 120, brand 60, note 2000,
  // category 60, label 60, sku 40 and pack name 60. The barcode is only trimmed.
  EXPECT_EQ(p["name"], arabic(120));
  EXPECT_EQ(p["nameFr"], std::string(120, 'e'));
  EXPECT_EQ(p["brand"], arabic(60));
  EXPECT_EQ(p["note"], arabic(2000));
  EXPECT_EQ(p["category"], arabic(60));
  EXPECT_EQ(p["variants"][0]["label"], arabic(60));
  EXPECT_EQ(p["variants"][0]["sku"], std::string(40, 's'));
  EXPECT_EQ(p["variants"][0]["barcode"], "123");  // trimmed, never cut
  EXPECT_EQ(p["packs"][0]["name"], arabic(60));
}

TEST_F(ProductsTest, UnknownUnitsAndForeignPhotoNamesAreReplacedWithoutError) {
  // Only known unit codes are kept, and the match is case-sensitive. "l" stays, while "litre",
  // "KG" and an empty unit become "piece".
  const std::pair<json, std::string> units[] = {{"litre", "piece"}, {"l", "l"}, {"", "piece"}, {"KG", "piece"}};
  for (const auto& [unit, stored] : units)
    EXPECT_EQ(createProduct({{"name", "x"}, {"unit", unit}})["unit"], stored) << unit;
  // A photo name is kept only as twenty lowercase hex digits with an accepted extension (.png and
  // .webp here). Paths, uppercase digits, .gif and nineteen digits become an empty photo with no
  // error.
  const std::pair<std::string, std::string> photos[] = {
      {"../x.png", ""},
      {"0123456789abcdef0123.png", "0123456789abcdef0123.png"},
      {"0123456789abcdef0123.webp", "0123456789abcdef0123.webp"},
      {"0123456789ABCDEF0123.jpg", ""},
      {"0123456789abcdef0123.gif", ""},
      {"0123456789abcdef012.jpg", ""},
  };
  for (const auto& [photo, stored] : photos)
    EXPECT_EQ(createProduct({{"name", "x"}, {"photo", photo}})["photo"], stored) << photo;
}

TEST_F(ProductsTest, RefusedSavesLeaveNothingBehind) {
  // Barcodes "111" and "222" are taken before the cases run, so the barcode cases have something
  // to collide with.
  json existing = createProduct({{"name", "دفتر"}, {"price", 2500}, {"variants", {{{"barcode", "111"}, {"qty", 4}}}}});
  int64_t pid = existing["id"].get<int64_t>(), vid = existing["variants"][0]["id"].get<int64_t>();
  createProduct({{"name", "قلم"}, {"variants", {{{"barcode", "222"}}}}});
  struct Case {
    const char* what;
    json body;
    int status;
    std::string error;
  };
  // Gives the new product a variant with opening stock. A refusal after it then shows that the
  // opening movement is not left behind either.
  const json opening = {{{"label", "أ"}, {"qty", 5}}};
  // Fractional money and a text id fail decoding with the generic 400, and every negative amount
  // shares one message. Pack checks run after rounding, so a pack of 0.0004 units counts as zero.
  // The edit cases fail after a price or name change that must also be undone.
  const Case cases[] = {
      {"blank name", {{"name", "   "}}, 400, "اكتب اسم المنتج"},
      {"negative price", {{"name", "x"}, {"price", -1}}, 400, "الأسعار والكميات لا تكون سالبة"},
      {"negative buy price", {{"name", "x"}, {"buyPrice", -1}}, 400, "الأسعار والكميات لا تكون سالبة"},
      {"negative wholesale", {{"name", "x"}, {"wholesalePrice", -1}}, 400, "الأسعار والكميات لا تكون سالبة"},
      {"negative min stock", {{"name", "x"}, {"minStock", -0.5}}, 400, "الأسعار والكميات لا تكون سالبة"},
      {"negative variant price", {{"name", "x"}, {"variants", {{{"price", -5}}}}}, 400, "الأسعار والكميات لا تكون سالبة"},
      {"fractional money", {{"name", "x"}, {"price", 10.5}}, 400, "طلب غير صالح"},
      {"text for a number", {{"name", "x"}, {"id", "1"}}, 400, "طلب غير صالح"},
      {"pack without price after opening stock",
       {{"name", "x"}, {"category", "جديد"}, {"variants", opening}, {"packs", {{{"qty", 3}, {"price", 0}}}}},
       400,
       "كمية العرض وسعره يجب أن يكونا أكبر من صفر"},
      {"pack of no units", {{"name", "x"}, {"variants", opening}, {"packs", {{{"qty", 0.0004}, {"price", 9}}}}}, 400,
       "كمية العرض وسعره يجب أن يكونا أكبر من صفر"},
      {"second variant reuses the first's barcode",
       {{"name", "x"}, {"variants", {{{"barcode", "333"}, {"qty", 1}}, {{"barcode", "333"}}}}},
       400,
       "الباركود 333 مستعمل لمنتج آخر"},
      {"pack reuses another product's variant barcode",
       {{"name", "x"}, {"variants", opening}, {"packs", {{{"qty", 2}, {"price", 9}, {"barcode", "222"}}}}},
       400,
       "الباركود 222 مستعمل لمنتج آخر"},
      {"edit with price change then a taken barcode",
       {{"id", pid}, {"name", "دفتر كبير"}, {"price", 2700}, {"variants", {{{"id", vid}, {"barcode", "222"}}}}},
       400,
       "الباركود 222 مستعمل لمنتج آخر"},
      {"edit stops the only variant",
       {{"id", pid}, {"name", "دفتر"}, {"price", 2600}, {"variants", {{{"id", vid}, {"active", false}}}}},
       400,
       "يجب أن يبقى نوع واحد على الأقل"},
      {"edit of a missing product", {{"id", 999}, {"name", "x"}}, 404, "غير موجود"},
  };
  // Taken once, before any case. A row left behind by one case would make that case fail and every
  // later one too.
  json before = snapshot();
  for (const auto& c : cases) {
    Reply r = post("/api/products", c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body["error"], c.error) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

// Product a holds variant barcodes 100 and 101 and pack barcodes 600 and 1200.
TEST_F(ProductsTest, BarcodesAreUniqueAcrossVariantsAndActivePacks) {
  json a = createProduct({{"name", "أ"},
                          {"variants", {{{"label", "1"}, {"barcode", "100"}}, {{"label", "2"}, {"barcode", "101"}}}},
                          {"packs", {{{"qty", 6}, {"price", 60}, {"barcode", "600"}}, {{"qty", 12}, {"price", 110}, {"barcode", "1200"}}}}});
  // Stop the second variant; remove the second pack (its barcode is freed, the variant's is not).
  createProduct({{"id", a["id"]},
                 {"name", "أ"},
                 {"variants", {{{"id", a["variants"][1]["id"]}, {"label", "2"}, {"barcode", "101"}, {"active", false}}}},
                 {"packs", {{{"id", a["packs"][0]["id"]}, {"qty", 6}, {"price", 60}, {"barcode", "600"}}}}});
  struct Case {
    const char* what;
    json variants;
    json packs;
    bool taken;
    std::string barcode;
  };
  // Barcodes are compared after trimming, so " 101 " clashes with 101. A stopped variant keeps its
  // barcode while a removed pack frees its own. Variant and pack barcodes share one space, even
  // inside one new product, and the error names the barcode.
  const Case cases[] = {
      {"active variant of another product", {{{"barcode", "100"}}}, nullptr, true, "100"},
      {"stopped variant of another product", {{{"barcode", " 101 "}}}, nullptr, true, "101"},
      {"active pack of another product", {{{"barcode", "600"}}}, nullptr, true, "600"},
      {"pack barcode on a variant's", json::array(), {{{"qty", 2}, {"price", 5}, {"barcode", "100"}}}, true, "100"},
      {"same product's variant and pack", {{{"barcode", "700"}}}, {{{"qty", 2}, {"price", 5}, {"barcode", "700"}}}, true,
       "700"},
      {"removed pack's barcode", {{{"barcode", "1200"}}}, nullptr, false, ""},
  };
  for (const auto& c : cases) {
    json body = {{"name", c.what}, {"variants", c.variants}};
    // A null packs field means the request carries no packs key at all.
    if (!c.packs.is_null()) body["packs"] = c.packs;
    Reply r = post("/api/products", body);
    if (c.taken) {
      EXPECT_EQ(r.status, 400) << c.what;
      EXPECT_EQ(r.body["error"], "الباركود " + c.barcode + " مستعمل لمنتج آخر") << c.what;
    } else {
      EXPECT_EQ(r.status, 200) << c.what << r.text;
    }
  }
  // A variant keeps its own barcode when its product is saved again.
  Reply again = post("/api/products", {{"id", a["id"]}, {"name", "أ"}, {"variants", {{{"id", a["variants"][0]["id"]}, {"barcode", "100"}}}}});
  EXPECT_EQ(again.status, 200) << again.text;
}

TEST_F(ProductsTest, PacksAreKeptWhenAbsentAndReplacedByAList) {
  json p = createProduct({{"name", "ماء"},
                          {"packs", {{{"qty", 3}, {"price", 100}}, {{"qty", 1.5}, {"price", 60}, {"barcode", "900"}}}}});
  ASSERT_EQ(p["packs"].size(), 2u);
  // Ordered by units; unnamed packs are named after their units.
  EXPECT_EQ(p["packs"][0]["name"], "×1.5");
  // A pack of 1.5 units sorts before one of 3. Each pack without a name gets "×" followed by its
  // unit count.
  EXPECT_EQ(p["packs"][1]["name"], "×3");
  json small = p["packs"][0], big = p["packs"][1];

  // Leaving out packs keeps them unchanged.
  json kept = createProduct({{"id", p["id"]}, {"name", "ماء"}});
  EXPECT_EQ(kept["packs"], p["packs"]);

  // A packs list replaces the set. The small pack, listed by id, is updated in place with a new
  // name, qty and price and keeps barcode 900, and the unlisted big pack is removed.
  json one = createProduct({{"id", p["id"]},
                            {"name", "ماء"},
                            {"packs", {{{"id", small["id"]}, {"name", "كرتون"}, {"qty", 2}, {"price", 70}, {"barcode", "900"}}}}});
  // qty comes back as a decimal number (2.0) even though 2 was sent.
  EXPECT_EQ(one["packs"], (json{{{"id", small["id"]}, {"name", "كرتون"}, {"qty", 2.0}, {"price", 70}, {"barcode", "900"}}}));

  json none = createProduct({{"id", p["id"]}, {"name", "ماء"}, {"packs", json::array()}});
  EXPECT_EQ(none["packs"], json::array());
  // An empty list removes every pack, and removed packs keep no barcode.
  EXPECT_EQ(count("SELECT count(*) FROM packs WHERE barcode IS NOT NULL"), 0);
  // The freed barcode serves another product; a removed pack comes back when listed by its id.
  createProduct({{"name", "عصير"}, {"variants", {{{"barcode", "900"}}}}});
  json back = createProduct({{"id", p["id"]}, {"name", "ماء"}, {"packs", {{{"id", big["id"]}, {"qty", 3}, {"price", 100}}}}});
  ASSERT_EQ(back["packs"].size(), 1u);
  // The big pack returns under its old id rather than as a new row.
  EXPECT_EQ(back["packs"][0]["id"], big["id"]);
}

TEST_F(ProductsTest, WorkerWithoutCostsNeitherSetsNorSeesBuyPrices) {
  json owned = createProduct(
      {{"name", "زيت"}, {"buyPrice", 400}, {"price", 500}, {"variants", {{{"label", "1ل"}, {"buyPrice", 420}}}}});
  int64_t vid = owned["variants"][0]["id"].get<int64_t>();
  // This worker has only the products permission, without costs.
  signInAsWorker({{"products", true}});

  json created = createProduct(
      {{"name", "خل"}, {"buyPrice", 900}, {"price", 100}, {"variants", {{{"label", "أ"}, {"buyPrice", 800}, {"price", 120}}}}});
  // Buy prices sent by this worker are ignored. The answer leaves them out entirely.
  EXPECT_FALSE(created.contains("buyPrice"));
  EXPECT_FALSE(created["variants"][0].contains("buyPrice"));
  json stored = row(app->db.q(), "SELECT p.buy_price, v.buy_price AS v_buy, v.price FROM products p JOIN variants v "
                                 "ON v.product_id = p.id WHERE p.id = ?", {created["id"].get<int64_t>()}).value();
  // The new product stores a product buy price of 0 and a null variant buy price, while the sell
  // price 120 is saved.
  EXPECT_EQ(stored, (json{{"buyPrice", 0}, {"vBuy", nullptr}, {"price", 120}}));

  createProduct({{"id", owned["id"]},
                 {"name", "زيت"},
                 {"buyPrice", 1},
                 {"price", 550},
                 {"variants", {{{"id", vid}, {"label", "1ل"}, {"buyPrice", 2}, {"price", 560}}}}});
  stored = row(app->db.q(), "SELECT p.buy_price, p.price, v.buy_price AS v_buy, v.price AS v_price FROM products p "
                            "JOIN variants v ON v.product_id = p.id WHERE v.id = ?", {vid}).value();
  // On an edit the stored buy prices 400 and 420 stay, while both sell prices take the new values.
  EXPECT_EQ(stored, (json{{"buyPrice", 400}, {"price", 550}, {"vBuy", 420}, {"vPrice", 560}}));
}

TEST_F(ProductsTest, PriceChangeIsAuditedOnlyWhenThePriceMoves) {
  json p = createProduct({{"name", "حليب"}, {"price", 2500}});
  // Creating writes one product_create audit row with the saving user and the product name.
  EXPECT_EQ(row(app->db.q(), "SELECT user_id, detail FROM audit WHERE action = 'product_create'").value(),
            (json{{"userId", ownerId}, {"detail", "حليب"}}));
  createProduct({{"id", p["id"]}, {"name", "حليب"}, {"price", 2500}, {"note", "x"}});
  // Saving again at the same price, even with other changes, writes no price_change row.
  EXPECT_EQ(count("SELECT count(*) FROM audit WHERE action = 'price_change'"), 0);
  createProduct({{"id", p["id"]}, {"name", "حليب كامل"}, {"price", 2700}});
  // A price change writes one row "name: old → new", using the newly saved name.
  EXPECT_EQ(rows(app->db.q(), "SELECT detail FROM audit WHERE action = 'price_change'").value(),
            (json{{{"detail", "حليب كامل: 2500 → 2700"}}}));
}

TEST_F(ProductsTest, CategoriesAreMadeByNameRenamedAndDeleted) {
  // Category names are trimmed and matched, so both products share one category.
  json a = createProduct({{"name", "x"}, {"category", " مشروبات "}});
  json b = createProduct({{"name", "y"}, {"category", "مشروبات"}});
  EXPECT_EQ(a["category"], "مشروبات");
  EXPECT_EQ(a["categoryId"], b["categoryId"]);
  // A categoryId wins over a category name, and the unmatched name creates no category.
  json kept = createProduct({{"name", "z"}, {"categoryId", a["categoryId"]}, {"category", "غيره"}});
  EXPECT_EQ(kept["categoryId"], a["categoryId"]);
  EXPECT_EQ(count("SELECT count(*) FROM categories WHERE name = 'غيره'"), 0);

  // Posting a name that already exists answers 200 without adding a row.
  EXPECT_EQ(post("/api/categories", {{"name", "مشروبات"}}).status, 200);
  EXPECT_EQ(count("SELECT count(*) FROM categories"), 2);  // "عام" and "مشروبات"
  Reply blank = post("/api/categories", {{"name", "  "}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body["error"], "اكتب اسم الصنف");

  EXPECT_EQ(post("/api/categories", {{"id", a["categoryId"]}, {"name", "عصائر"}}).status, 200);
  // A rename shows at once in the product's answer.
  EXPECT_EQ(get("/api/products/" + a["id"].dump()).body["category"], "عصائر");
  EXPECT_EQ(post("/api/categories", {{"id", a["categoryId"]}, {"name", "عام"}}).status, 500);  // name in use

  EXPECT_EQ(post("/api/categories", {{"id", a["categoryId"]}, {"delete", true}}).status, 200);
  // Deleting a category leaves its products without one and keeps only the default category.
  EXPECT_EQ(count("SELECT count(*) FROM products WHERE category_id IS NOT NULL"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM categories"), 1);
}

TEST_F(ProductsTest, ArchiveAndRestoreTouchOnlyTheFlag) {
  json p = createProduct({{"name", "x"}, {"variants", {{{"qty", 3}}}}});
  std::string path = "/api/products/" + p["id"].dump() + "/archive";
  // Archiving answers {"ok":true}, sets active to 0 and leaves the variants and their stock as
  // they were.
  EXPECT_EQ(post(path, {{"active", false}}).body, (json{{"ok", true}}));
  json archived = get("/api/products/" + p["id"].dump()).body;
  EXPECT_EQ(archived["active"], 0);
  EXPECT_EQ(archived["variants"], p["variants"]);
  // The plain list hides archived products, while filter=archived shows them.
  EXPECT_EQ(get("/api/products?filter=archived").body.size(), 1u);
  EXPECT_EQ(get("/api/products").body.size(), 0u);
  EXPECT_EQ(post(path, {{"active", true}}).status, 200);
  EXPECT_EQ(get("/api/products/" + p["id"].dump()).body["active"], 1);
  // Each flag change writes one audit row, product_archive or product_restore, with the product id
  // as its detail.
  EXPECT_EQ(rows(app->db.q(), "SELECT action, detail FROM audit WHERE action LIKE 'product_%' AND action <> "
                              "'product_create' ORDER BY id").value(),
            (json{{{"action", "product_archive"}, {"detail", p["id"].dump()}},
                  {{"action", "product_restore"}, {"detail", p["id"].dump()}}}));
  EXPECT_EQ(post("/api/products/abc/archive", {{"active", false}}).status, 200);
}

TEST(Ean13, InStoreCodesCarryPrefixCounterAndCheckDigit) {
  // Each code is the prefix 200, the counter padded to nine digits, then the check digit. For n=1
  // the twelve digits are 200000000001. Weights 1,3,1,… give 2+3=5, so the check digit is
  // (10−5)%10 = 5.
  const std::pair<int64_t, const char*> cases[] = {
      {1, "2000000000015"},          {2, "2000000000022"},          {3, "2000000000039"},
      {4, "2000000000046"},          {123456789, "2001234567893"}, {999999999, "2009999999997"},
      {1000000001, "2000000000015"},  // only nine digits of the counter are kept
  };
  for (auto [n, code] : cases) EXPECT_EQ(ean13(n), code) << n;
}

TEST_F(ProductsTest, GeneratedBarcodesSkipVariantsThatHaveOneAndCodesInUse) {
  json a = createProduct({{"name", "أ"}, {"variants", {{{"label", "1"}}, {{"label", "2"}, {"barcode", "777"}}, {{"label", "3"}}}}});
  json b = createProduct({{"name", "ب"}, {"variants", {{{"label", "1"}, {"barcode", "2000000000039"}}, {{"label", "2"}}}}});
  auto vid = [](const json& p, int i) { return p["variants"][i]["id"].get<int64_t>(); };
  auto counter = [&] { return count("SELECT n FROM counters WHERE name = 'ean'"); };

  // Variants that already have a barcode (777) and unknown ids (999) are skipped. The answer maps
  // each served variant id, as text, to its new code.
  Reply first = post("/api/barcodes/generate", {{"variantIds", {vid(a, 0), vid(a, 1), 999, vid(a, 2)}}});
  EXPECT_EQ(first.body, (json{{std::to_string(vid(a, 0)), "2000000000015"}, {std::to_string(vid(a, 2)), "2000000000022"}}));
  EXPECT_EQ(counter(), 2);
  // 2000000000039 is already on a variant: that number is used up and skipped.
  Reply second = post("/api/barcodes/generate", {{"variantIds", {vid(b, 1), vid(a, 0)}}});
  EXPECT_EQ(second.body, (json{{std::to_string(vid(b, 1)), "2000000000046"}}));
  // The counter now stands at 4: number 3 was used up because its code was taken, and number 4 was
  // assigned.
  EXPECT_EQ(counter(), 4);
  // The generated code is stored on the variant itself.
  EXPECT_EQ(get("/api/products/" + a["id"].dump()).body["variants"][2]["barcode"], "2000000000022");
}

}  // namespace
}  // namespace vs
