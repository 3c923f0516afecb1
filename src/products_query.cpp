// The reading side of the catalog: categories, the product list, one product, and the counter's
// search. Every signed-in user may read; buy prices are removed for those without `costs`.
#include <map>

#include "api_products.h"
#include "catalog_routes.h"
#include "catalog_sql.h"
#include "text.h"

namespace vs {

namespace catalog_sql {

// Builds the list in two steps. The pick CTE filters products and keeps the 1000 most recently
// updated: filter "archived" selects active = 0, and any other value selects active = 1. The outer
// select then joins the categories and all variants to total them per product. Stock, reserved and
// stock value count only active variants, while the variants count and the barcodes cover every
// variant.
Statement productList(std::string_view q, std::string_view category, std::string_view filter) {
  // The stock of the product's active variants, computed once per product for a condition on it.
  auto onStock = [](std::string_view condition) {
    // Example: with condition "s > 0 AND s <= p.min_stock", a product whose active variants sum to
    // s = 3 with min_stock 5 is listed as low, while s = 0 is not.
    return std::string(" AND (SELECT ")
        .append(condition)
        .append(" FROM (SELECT round(coalesce(sum(qty), 0), 3) AS s FROM variants WHERE product_id = p.id AND active = 1))");
  };
  Statement st;
  st.sql = "WITH pick AS (SELECT p.id FROM products p WHERE p.active = ";
  st.sql += filter == "archived" ? "0" : "1";
  if (!q.empty()) {
    // One contains-pattern serves the name, the French name, the brand and the SKU, while the
    // barcode must equal q exactly. The five args follow the five placeholders in order, and the
    // category arg is appended after them, so args and text must grow together.
    std::string pattern = std::string("%").append(q).append("%");
    st.sql +=
        " AND (p.name LIKE ? OR p.name_fr LIKE ? OR p.brand LIKE ? OR EXISTS (SELECT 1 FROM variants w "
        "WHERE w.product_id = p.id AND (w.barcode = ? OR w.sku LIKE ?)))";
    st.args = {pattern, pattern, pattern, std::string(q), pattern};
  }
  if (!category.empty()) {
    st.sql += " AND p.category_id = ?";
    st.args.emplace_back(category);
  }
  // The stock filters add text but no args, so they can follow the category without shifting any
  // placeholder.
  if (filter == "low") st.sql += onStock("s > 0 AND s <= p.min_stock");
  if (filter == "out") st.sql += onStock("s <= 0");
  // stock_value rounds each active variant's qty times its own buy price (or the product's when
  // the variant has none) to a whole number before summing: qty 2.5 at 120 gives 300.
  st.sql +=
      " ORDER BY p.updated_at DESC, p.id DESC LIMIT 1000) "
      "SELECT p.id, p.name, p.name_fr, p.brand, p.unit, p.price, p.buy_price, p.wholesale_price, p.min_stock, "
      "p.photo, p.category_id, c.name AS category, "
      "round(coalesce(sum(CASE WHEN v.active = 1 THEN v.qty END), 0), 3) AS stock, "
      "round(coalesce(sum(CASE WHEN v.active = 1 THEN v.reserved END), 0), 3) AS reserved, "
      "count(v.id) AS variants, group_concat(nullif(v.barcode, '')) AS barcodes, "
      "(SELECT count(*) FROM packs k WHERE k.product_id = p.id AND k.active = 1) AS packs, "
      "max(v.price) AS max_vprice, "
      "coalesce(sum(CASE WHEN v.active = 1 THEN CAST(round(v.qty * coalesce(v.buy_price, p.buy_price)) AS INTEGER) "
      "END), 0) AS stock_value "
      "FROM pick JOIN products p ON p.id = pick.id LEFT JOIN categories c ON c.id = p.category_id "
      "LEFT JOIN variants v ON v.product_id = p.id "
      "GROUP BY p.id ORDER BY p.updated_at DESC, p.id DESC";
  return st;
}

}  // namespace catalog_sql

// The keys are the camel-case forms of the selected columns (buy_price arrives as buyPrice), and
// keys a row lacks are simply not there to erase.
void hideCosts(const User& user, json& row) {
  if (user.can("costs")) return;
  for (const char* key : {"buyPrice", "vBuyPrice", "cost", "profit", "stockValue"}) row.erase(key);
}

// Reads the packs of each product once, however many of its variants are among the hits. Hits
// without an integer productId get no packs field at all.
void attachPacks(Q q, json& list) {
  std::map<int64_t, json> byProduct;
  for (auto& hit : list) {
    if (!hit.contains("productId") || !hit["productId"].is_number_integer()) continue;
    int64_t id = hit["productId"].get<int64_t>();
    auto it = byProduct.find(id);
    if (it == byProduct.end()) {
      // A failed read leaves this product's hits without packs; the hits themselves still count.
      auto packs = rows(q, catalog_sql::kPacksOf, {id});
      it = byProduct.emplace(id, packs ? std::move(*packs) : json(nullptr)).first;
    }
    hit["packs"] = it->second;
  }
}

// Each of the three reads fails the whole call. All variants are listed, inactive ones too,
// ordered by id, and costs are stripped from the product and from every variant.
Result<json> productWithVariants(Q q, const User& user, int64_t productId) {
  json product = TRY(row(q,
                         "SELECT p.id, p.name, p.name_fr, p.category_id, p.brand, p.unit, p.buy_price, p.price, "
                         "p.wholesale_price, p.min_stock, p.photo, p.note, p.active, p.created_at, p.updated_at, "
                         "c.name AS category FROM products p LEFT JOIN categories c ON c.id = p.category_id "
                         "WHERE p.id = ?",
                         {productId}));
  json variants = TRY(rows(q,
                           "SELECT id, label, sku, barcode, qty, reserved, price, buy_price, active FROM variants "
                           "WHERE product_id = ? ORDER BY id",
                           {productId}));
  json packs = TRY(rows(q, catalog_sql::kPacksOf, {productId}));
  for (auto& v : variants) hideCosts(user, v);
  hideCosts(user, product);
  product["variants"] = std::move(variants);
  product["packs"] = std::move(packs);
  return product;
}

namespace {

// Exact hit: a variant by barcode or SKU, else a pack by barcode with its product's first variant.
Result<json> exactHit(Q q, const std::string& text) {
  // A barcode match wins over a SKU match, and a pack is looked up only when neither finds a
  // variant. Only the first matching pack is used, and a pack whose product has no first variant
  // gives no hit.
  json hits = TRY(rows(q, catalog_sql::kHitByBarcode, {text}));
  if (hits.empty()) hits = TRY(rows(q, catalog_sql::kHitBySku, {text}));
  if (!hits.empty()) return hits;
  json packs = TRY(rows(q, catalog_sql::kPackByBarcode, {text}));
  if (packs.empty()) return hits;
  hits = TRY(rows(q, catalog_sql::kFirstVariantOf, {packs[0]["productId"].get<int64_t>()}));
  if (!hits.empty()) hits[0]["pack"] = std::move(packs[0]);
  return hits;
}

Result<json> search(Q q, const User& user, const std::string& raw) {
  std::string text = trim(raw);
  // Blank input gives an empty array, not the {exact, items} object returned otherwise.
  if (text.empty()) return json::array();
  json hits = TRY(exactHit(q, text));
  bool exact = !hits.empty();
  // The two args are a contains-pattern and a starts-with pattern, both built from the trimmed
  // text.
  if (!exact) hits = TRY(rows(q, catalog_sql::kLooseSearch, {"%" + text + "%", text + "%"}));
  attachPacks(q, hits);
  for (auto& hit : hits) hideCosts(user, hit);
  return json{{"exact", exact}, {"items", std::move(hits)}};
}

Result<json> productList(Q q, const User& user, const Req& req) {
  // Only q is trimmed. An unknown filter lists the active products with no stock condition.
  auto st = catalog_sql::productList(trim(req.query("q")), req.query("category"), req.query("filter"));
  Args args(st.args.begin(), st.args.end());
  json list = TRY(rows(q, st.sql, args));
  for (auto& p : list) hideCosts(user, p);
  return list;
}

}  // namespace

void routesCatalogQueries(App& app, Router& r) {
  // n counts only active products. Categories without any still appear, with 0, through the left
  // join.
  r.get("/api/categories", "", [&app](const Req&, const User&) -> Result<json> {
    return rows(app.db.q(),
                "SELECT c.id, c.name, coalesce(k.n, 0) AS n FROM categories c LEFT JOIN "
                "(SELECT category_id, count(*) AS n FROM products WHERE active = 1 GROUP BY category_id) k "
                "ON k.category_id = c.id ORDER BY c.name");
  });

  r.get("/api/products", "", [&app](const Req& req, const User& me) -> Result<json> {
    return productList(app.db.q(), me, req);
  });

  r.get("/api/products/{id}", "", [&app](const Req& req, const User& me) -> Result<json> {
    return app.tx([&](Q& q) { return productWithVariants(q, me, req.id()); });
  });

  r.get("/api/search", "", [&app](const Req& req, const User& me) -> Result<json> {
    // One read transaction: the exact and loose steps see the same catalog.
    return app.tx([&](Q& q) { return search(q, me, req.query("q")); });
  });
}

}  // namespace vs
