// The writing side of the catalog: saving a product with its variants and packs, archiving, and
// the categories. saveProduct runs on the caller's transaction, so a refusal at any step leaves
// nothing of the save behind.
#include <fmt/format.h>

#include "api_products.h"
#include "catalog_routes.h"
#include "text.h"

namespace vs {

void read(JsonIn& in, VariantIn& v) {
  in("id", v.id);
  in("label", v.label);
  in("sku", v.sku);
  in("barcode", v.barcode);
  in("buyPrice", v.buyPrice);
  in("price", v.price);
  in("qty", v.qty);
  in("active", v.active);
}

void read(JsonIn& in, PackIn& p) {
  in("id", p.id);
  in("name", p.name);
  in("barcode", p.barcode);
  in("qty", p.qty);
  in("price", p.price);
}

void read(JsonIn& in, ProductIn& p) {
  in("id", p.id);
  in("name", p.name);
  in("nameFr", p.nameFr);
  in("categoryId", p.categoryId);
  in("category", p.category);
  in("brand", p.brand);
  in("unit", p.unit);
  in("photo", p.photo);
  in("note", p.note);
  in("buyPrice", p.buyPrice);
  in("price", p.price);
  in("wholesalePrice", p.wholesalePrice);
  in("minStock", p.minStock);
  in("variants", p.variants);
  in("packs", p.packs);
}

// Uses numbered placeholders so that one barcode arg serves both lookups. Variants count whatever
// their active flag, but packs count only when active. Callers pass 0 as the id to ignore when
// there is no row of that kind. The unique indexes each cover only their own table, so this check
// is what keeps a variant and a pack from sharing a barcode.
bool barcodeTaken(Q q, std::string_view barcode, int64_t ignoreVariant, int64_t ignorePack) {
  // The partial indexes' own conditions are repeated so that both lookups use them.
  return scalarInt(q,
                   "SELECT EXISTS (SELECT 1 FROM variants WHERE barcode = ?1 AND barcode IS NOT NULL AND barcode <> '' "
                   "AND id <> ?2) OR EXISTS (SELECT 1 FROM packs WHERE barcode = ?1 AND barcode IS NOT NULL "
                   "AND barcode <> '' AND active = 1 AND id <> ?3)",
                   {barcode, ignoreVariant, ignorePack}) != 0;
}

namespace {

constexpr const char* kNegative = "الأسعار والكميات لا تكون سالبة";

// saveProduct stores a unit outside this list as piece instead of refusing it.
bool isUnit(std::string_view unit) {
  for (const char* u : {"piece", "kg", "g", "l", "m", "box", "pack"})
    if (unit == u) return true;
  return false;
}

Error barcodeInUse(const std::string& barcode) { return userErr(400, "الباركود " + barcode + " مستعمل لمنتج آخر"); }

// NULL for "no barcode": an empty text is never stored.
Arg barcodeArg(const std::string& barcode) { return barcode.empty() ? Arg(nullptr) : Arg(barcode); }

// Relies on the UNIQUE name: an existing category is reused, a new name creates one, and either
// way the id is then read back.
Result<int64_t> categoryByName(Q q, const std::string& name) {
  TRY(q.exec("INSERT OR IGNORE INTO categories(name) VALUES(?)", {name}));
  json c = TRY(row(q, "SELECT id FROM categories WHERE name = ?", {name}));
  return c["id"].get<int64_t>();
}

Result<> saveVariant(Q q, const User& user, int64_t productId, const VariantIn& in) {
  std::string barcode = trim(in.barcode);
  if (!barcode.empty() && barcodeTaken(q, barcode, in.id, 0)) return fail(barcodeInUse(barcode));
  Arg buyPrice = user.can("costs") ? Arg(in.buyPrice) : Arg(nullptr);
  // The barcode is stored trimmed, or as NULL when blank.
  std::string label = clip(in.label, 60), sku = clip(in.sku, 40);
  // An update writes neither qty nor product_id. A request without active sets the variant active.
  if (in.id != 0) {
    // An id of another product's variant matches nothing here and changes nothing. Without
    // `costs` the stored buy price stays.
    TRY(q.exec("UPDATE variants SET label = ?, sku = ?, barcode = ?, price = ?, active = ?, "
               "buy_price = CASE WHEN ? THEN ? ELSE buy_price END WHERE id = ? AND product_id = ?",
               {label, sku, barcodeArg(barcode), in.price, in.active.value_or(true), user.can("costs"), buyPrice, in.id,
                productId}));
    return {};
  }
  // A new variant takes the column defaults for qty and active. An opening quantity, rounded to
  // three places, is recorded through move, so an absent or zero qty writes no movement.
  auto ins = TRY(q.exec("INSERT INTO variants(product_id, label, sku, barcode, buy_price, price) VALUES(?,?,?,?,?,?)",
                        {productId, label, sku, barcodeArg(barcode), buyPrice, in.price}));
  double opening = round3(in.qty.value_or(0));
  if (opening != 0) TRY(move(q, ins.lastId, "opening", "product", productId, opening, user.id, ""));
  return {};
}

// Saves the given packs in order, then deactivates every other pack of the product, so an empty
// list removes them all. A refusal returns at once, leaving the caller's transaction to undo the
// packs already written.
Result<> savePacks(Q q, int64_t productId, const std::vector<PackIn>& packs) {
  json kept = json::array();
  for (const PackIn& in : packs) {
    std::string name = clip(in.name, 60);
    double qty = round3(in.qty);
    if (qty <= 0 || in.price <= 0) return fail(userErr(400, "كمية العرض وسعره يجب أن يكونا أكبر من صفر"));
    // Example: a pack of qty 6 sent without a name is named ×6.
    if (name.empty()) name = fmt::format("×{}", qty);
    std::string barcode = trim(in.barcode);
    if (!barcode.empty() && barcodeTaken(q, barcode, 0, in.id)) return fail(barcodeInUse(barcode));
    int64_t id = in.id;
    // An id below 1 makes a new pack. An existing id is updated and set active again, which also
    // brings back a pack removed earlier.
    if (id < 1) {
      auto ins = TRY(q.exec("INSERT INTO packs(product_id, name, qty, price, barcode) VALUES(?,?,?,?,?)",
                            {productId, name, qty, in.price, barcodeArg(barcode)}));
      id = ins.lastId;
    } else {
      TRY(q.exec("UPDATE packs SET name = ?, qty = ?, price = ?, barcode = ?, active = 1 WHERE id = ? AND product_id = ?",
                 {name, qty, in.price, barcodeArg(barcode), id, productId}));
    }
    // kept goes to SQL as JSON text, which json_each expands into the NOT IN list whatever its
    // length.
    kept.push_back(id);
  }
  // Packs left out are removed, and their barcodes freed for reuse.
  TRY(q.exec("UPDATE packs SET active = 0, barcode = NULL WHERE product_id = ? AND id NOT IN (SELECT value FROM json_each(?))",
             {productId, kept.dump()}));
  return {};
}

}  // namespace

// Checks every price, including variant prices, before writing anything. It then updates or
// inserts the product, saves its variants and packs, and finally requires an active variant.
// Returns the product id.
Result<int64_t> saveProduct(Q q, const User& user, const ProductIn& in) {
  std::string name = clip(in.name, 120);
  if (name.empty()) return fail(userErr(400, "اكتب اسم المنتج"));
  std::string unit = isUnit(in.unit) ? in.unit : "piece";
  if (in.price < 0 || in.buyPrice < 0 || in.wholesalePrice < 0 || in.minStock < 0) return fail(userErr(400, kNegative));
  // Variant prices obey the same rule: a negative price would turn a sale into a payout.
  for (const VariantIn& v : in.variants)
    if (v.price.value_or(0) < 0 || v.buyPrice.value_or(0) < 0) return fail(userErr(400, kNegative));

  std::optional<int64_t> categoryId;
  // An explicit categoryId wins, and the name is used only without one, creating the category if
  // needed. With neither, category_id is NULL.
  if (in.categoryId != 0) categoryId = in.categoryId;
  if (std::string category = clip(in.category, 60); in.categoryId == 0 && !category.empty())
    categoryId = TRY(categoryByName(q, category));
  std::string photo = isPhotoName(in.photo) ? in.photo : "";
  int64_t at = now();
  std::string nameFr = clip(in.nameFr, 120), brand = clip(in.brand, 60), note = clip(in.note, 2000);
  double minStock = round3(in.minStock);

  int64_t id = in.id;
  if (id != 0) {
    // The stored row gives the old price for the audit and, for users without costs, the buy price
    // written back unchanged. Example: "Milk" going from 1500 to 1800 logs "Milk: 1500 → 1800".
    json stored = TRY(row(q, "SELECT price, buy_price FROM products WHERE id = ?", {id}));
    int64_t oldPrice = stored["price"].get<int64_t>();
    int64_t buyPrice = user.can("costs") ? in.buyPrice : stored["buyPrice"].get<int64_t>();
    if (oldPrice != in.price) audit(q, user.id, "price_change", fmt::format("{}: {} → {}", name, oldPrice, in.price));
    TRY(q.exec("UPDATE products SET name = ?, name_fr = ?, category_id = ?, brand = ?, unit = ?, buy_price = ?, "
               "price = ?, wholesale_price = ?, min_stock = ?, photo = ?, note = ?, updated_at = ? WHERE id = ?",
               {name, nameFr, categoryId, brand, unit, buyPrice, in.price, in.wholesalePrice, minStock, photo, note, at,
                id}));
  } else {
    int64_t buyPrice = user.can("costs") ? in.buyPrice : 0;
    auto ins = TRY(q.exec("INSERT INTO products(name, name_fr, category_id, brand, unit, buy_price, price, "
                          "wholesale_price, min_stock, photo, note, created_at, updated_at) "
                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                          {name, nameFr, categoryId, brand, unit, buyPrice, in.price, in.wholesalePrice, minStock,
                           photo, note, at, at}));
    id = ins.lastId;
    audit(q, user.id, "product_create", name);
  }

  // A new product sent without variants gets one default variant. An existing product sent without
  // variants keeps its stored ones.
  if (in.variants.empty() && in.id == 0) TRY(saveVariant(q, user, id, VariantIn{}));
  for (const VariantIn& v : in.variants) TRY(saveVariant(q, user, id, v));
  // Without a packs field, the stored packs are left as they are.
  if (in.packs) TRY(savePacks(q, id, *in.packs));

  // Counted after every write, so a save that deactivates its last variant is refused and the
  // caller's transaction discards it all.
  if (scalarInt(q, "SELECT count(*) FROM variants WHERE product_id = ? AND active = 1", {id}) == 0)
    return fail(userErr(400, "يجب أن يبقى نوع واحد على الأقل"));
  return id;
}

namespace {

// A body without active archives the product, since the field defaults to false.
struct ArchiveIn {
  bool active = false;
};
void read(JsonIn& in, ArchiveIn& a) { in("active", a.active); }

// Filled from the JSON key delete. With it set, the name is ignored.
struct CategoryIn {
  int64_t id = 0;
  std::string name;
  bool remove = false;
};
void read(JsonIn& in, CategoryIn& c) {
  in("id", c.id);
  in("name", c.name);
  in("delete", c.remove);
}

// A non-delete save is a single statement outside any transaction. An id of 0 or below inserts,
// and an existing name is then kept silently. A positive id renames, which the UNIQUE name refuses
// when another category already has that name.
Result<json> saveCategory(App& app, const CategoryIn& in) {
  if (in.remove) {
    // One transaction: products never point at a category that is half deleted.
    return app.tx([&](Q& q) -> Result<json> {
      TRY(q.exec("UPDATE products SET category_id = NULL WHERE category_id = ?", {in.id}));
      TRY(q.exec("DELETE FROM categories WHERE id = ?", {in.id}));
      return json();
    });
  }
  std::string name = clip(in.name, 60);
  if (name.empty()) return fail(userErr(400, "اكتب اسم الصنف"));
  Q q = app.db.q();
  if (in.id <= 0)
    TRY(q.exec("INSERT OR IGNORE INTO categories(name) VALUES(?)", {name}));
  else
    TRY(q.exec("UPDATE categories SET name = ? WHERE id = ?", {name, in.id}));
  return json();
}

}  // namespace

void routesProductSaving(App& app, Router& r) {
  r.post("/api/categories", "products", [&app](const Req& req, const User&) -> Result<json> {
    CategoryIn in = TRY(decodeBody<CategoryIn>(req));
    return saveCategory(app, in);
  });

  r.post("/api/products", "products", [&app](const Req& req, const User& me) -> Result<json> {
    ProductIn in = TRY(decodeBody<ProductIn>(req));
    // Save and read-back run in two transactions. The reply is the saved product as
    // productWithVariants gives it, with costs stripped for this user.
    int64_t id = TRY(app.tx([&](Q& q) { return saveProduct(q, me, in); }));
    return app.tx([&](Q& q) { return productWithVariants(q, me, id); });
  });

  r.post("/api/products/{id}/archive", "products", [&app](const Req& req, const User& me) -> Result<json> {
    ArchiveIn in = TRY(decodeBody<ArchiveIn>(req));
    return app.tx([&](Q& q) -> Result<json> {
      // An id matching no product changes no row, yet the audit entry is still written, with the
      // path's id text as its detail.
      TRY(q.exec("UPDATE products SET active = ?, updated_at = ? WHERE id = ?", {in.active, now(), req.id()}));
      audit(q, me.id, in.active ? "product_restore" : "product_archive", req.params[0]);
      return json();
    });
  });
}

}  // namespace vs
