// The statements behind the counter's search and the product list: the two reads that run on every
// keystroke. They live here so that the catalog benchmark runs exactly the same text directly on
// SQLite and measures what the program adds on top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vs::catalog_sql {

// One sellable variant with what a sale needs; the WHERE clause follows.
inline constexpr std::string_view kHit =
    "SELECT v.id, v.product_id, v.label, v.sku, v.barcode, v.qty, v.reserved, v.active, "
    "coalesce(v.price, p.price) AS price, coalesce(v.buy_price, p.buy_price) AS buy_price, "
    "p.wholesale_price, v.price AS v_price, v.buy_price AS v_buy_price, "
    "p.name, p.name_fr, p.unit, p.min_stock, p.photo, p.category_id "
    "FROM variants v JOIN products p ON p.id = v.product_id ";

// The barcode terms repeat the partial indexes' conditions so that SQLite may use those indexes.
inline const std::string kHitByBarcode =
    std::string(kHit) +
    "WHERE v.barcode = ?1 AND v.barcode IS NOT NULL AND v.barcode <> '' AND v.active = 1 AND p.active = 1 LIMIT 1";
inline const std::string kHitBySku =
    std::string(kHit) + "WHERE v.sku = ?1 AND v.sku <> '' AND v.active = 1 AND p.active = 1 ORDER BY v.id LIMIT 1";
inline const std::string kFirstVariantOf =
    std::string(kHit) + "WHERE v.product_id = ?1 AND v.active = 1 AND p.active = 1 ORDER BY v.id LIMIT 1";
// ?1 is "%q%", ?2 is "q%": hits whose product name begins with q come first.
inline const std::string kLooseSearch =
    std::string(kHit) +
    "WHERE v.active = 1 AND p.active = 1 AND (p.name LIKE ?1 OR p.name_fr LIKE ?1 OR p.brand LIKE ?1 "
    "OR v.label LIKE ?1 OR v.sku LIKE ?1 OR v.barcode LIKE ?1) "
    "ORDER BY CASE WHEN p.name LIKE ?2 THEN 0 ELSE 1 END, p.name, v.label, v.id LIMIT 40";

inline constexpr std::string_view kPackByBarcode =
    "SELECT id, product_id, name, qty, price FROM packs "
    "WHERE barcode = ?1 AND barcode IS NOT NULL AND barcode <> '' AND active = 1 LIMIT 1";
inline constexpr std::string_view kPacksOf =
    "SELECT id, name, qty, price, barcode FROM packs WHERE product_id = ? AND active = 1 ORDER BY qty, id";

// The product list: the newest 1000 matching products are picked first, so the per-product totals
// are computed for those only, never for the whole catalog.
struct Statement {
  std::string sql;
  std::vector<std::string> args;
};

// The list's statement for the query's `q` (trimmed), `category` and `filter`, with its arguments.
Statement productList(std::string_view q, std::string_view category, std::string_view filter);

}  // namespace vs::catalog_sql
