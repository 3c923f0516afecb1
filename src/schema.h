// The store file's schema. Every statement creates only what is missing, so the batch runs on a
// fresh file, on every later start and on a restored backup alike. The file only ever grows.
#pragma once

namespace vs {

// Money columns are INTEGER and quantities REAL (qty, reserved, delta, min_stock, units), so
// quantities are rounded to three places when summed or saved. A variant's price and buy_price may
// be NULL, and the product list then uses the product's buy price for that variant's value. Both
// barcode indexes are partial: any number of rows may lack a barcode, and a pack barcode is unique
// only among active packs. orders_external lets any number of orders share an empty external_id,
// and the same external id under different sources.
inline constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, n INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, pin_hash TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'cashier', perms TEXT NOT NULL DEFAULT '{}',
  active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS categories (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_fr TEXT NOT NULL DEFAULT '',
  category_id INTEGER REFERENCES categories(id), brand TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT 'piece', buy_price INTEGER NOT NULL DEFAULT 0,
  price INTEGER NOT NULL DEFAULT 0, wholesale_price INTEGER NOT NULL DEFAULT 0,
  min_stock REAL NOT NULL DEFAULT 0, photo TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
  active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS variants (
  id INTEGER PRIMARY KEY, product_id INTEGER NOT NULL REFERENCES products(id),
  label TEXT NOT NULL DEFAULT '', sku TEXT NOT NULL DEFAULT '', barcode TEXT,
  qty REAL NOT NULL DEFAULT 0, reserved REAL NOT NULL DEFAULT 0,
  buy_price INTEGER, price INTEGER, active INTEGER NOT NULL DEFAULT 1);
CREATE UNIQUE INDEX IF NOT EXISTS variants_barcode ON variants(barcode)
  WHERE barcode IS NOT NULL AND barcode <> '';
CREATE INDEX IF NOT EXISTS variants_product ON variants(product_id);
CREATE TABLE IF NOT EXISTS movements (
  id INTEGER PRIMARY KEY, variant_id INTEGER NOT NULL, delta REAL NOT NULL, qty_after REAL NOT NULL,
  reason TEXT NOT NULL, ref_type TEXT NOT NULL DEFAULT '', ref_id INTEGER NOT NULL DEFAULT 0,
  user_id INTEGER, note TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS movements_variant ON movements(variant_id, at);
CREATE INDEX IF NOT EXISTS movements_at ON movements(at);
CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone TEXT NOT NULL DEFAULT '',
  wilaya INTEGER NOT NULL DEFAULT 0, commune TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',
  kind TEXT NOT NULL DEFAULT 'retail', note TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS customers_phone ON customers(phone);
CREATE TABLE IF NOT EXISTS customer_ledger (
  id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL, amount INTEGER NOT NULL, kind TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT '', ref_id INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '',
  user_id INTEGER, session_id INTEGER, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS customer_ledger_c ON customer_ledger(customer_id);
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS supplier_ledger (
  id INTEGER PRIMARY KEY, supplier_id INTEGER NOT NULL, amount INTEGER NOT NULL, kind TEXT NOT NULL,
  method TEXT NOT NULL DEFAULT '', ref_id INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '',
  user_id INTEGER, session_id INTEGER, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS supplier_ledger_s ON supplier_ledger(supplier_id);
CREATE TABLE IF NOT EXISTS cash_sessions (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, opened_at INTEGER NOT NULL,
  opening_cash INTEGER NOT NULL DEFAULT 0, closed_at INTEGER, expected_cash INTEGER,
  counted_cash INTEGER, note TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sales (
  id INTEGER PRIMARY KEY, number TEXT NOT NULL, customer_id INTEGER, user_id INTEGER,
  session_id INTEGER, price_list TEXT NOT NULL DEFAULT 'retail', subtotal INTEGER NOT NULL,
  discount INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL, paid INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 0, payments TEXT NOT NULL DEFAULT '[]', cost INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'pos', order_id INTEGER, invoice_number TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '', voided INTEGER NOT NULL DEFAULT 0, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sales_at ON sales(at);
CREATE TABLE IF NOT EXISTS sale_items (
  id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL, variant_id INTEGER NOT NULL, name TEXT NOT NULL,
  qty REAL NOT NULL, price INTEGER NOT NULL, discount INTEGER NOT NULL DEFAULT 0,
  buy_price INTEGER NOT NULL DEFAULT 0, returned REAL NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sale_items_sale ON sale_items(sale_id);
CREATE INDEX IF NOT EXISTS sale_items_variant ON sale_items(variant_id);
CREATE TABLE IF NOT EXISTS returns (
  id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL, amount INTEGER NOT NULL,
  cost INTEGER NOT NULL DEFAULT 0, method TEXT NOT NULL, user_id INTEGER, session_id INTEGER,
  note TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS return_items (
  id INTEGER PRIMARY KEY, return_id INTEGER NOT NULL, sale_item_id INTEGER NOT NULL, qty REAL NOT NULL);
CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY, number TEXT NOT NULL, supplier_id INTEGER, total INTEGER NOT NULL,
  paid INTEGER NOT NULL DEFAULT 0, method TEXT NOT NULL DEFAULT 'cash', ref TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '', user_id INTEGER, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS purchase_items (
  id INTEGER PRIMARY KEY, purchase_id INTEGER NOT NULL, variant_id INTEGER NOT NULL,
  name TEXT NOT NULL, qty REAL NOT NULL, buy_price INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY, number TEXT NOT NULL, source TEXT NOT NULL DEFAULT 'manual',
  external_id TEXT NOT NULL DEFAULT '', customer_id INTEGER, name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '', wilaya INTEGER NOT NULL DEFAULT 0, commune TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '', delivery_type TEXT NOT NULL DEFAULT 'home',
  delivery_fee INTEGER NOT NULL DEFAULT 0, subtotal INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'new', tracking TEXT NOT NULL DEFAULT '',
  carrier TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '', sale_id INTEGER,
  reserved INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS orders_external ON orders(source, external_id) WHERE external_id <> '';
CREATE INDEX IF NOT EXISTS orders_status ON orders(status, created_at);
CREATE TABLE IF NOT EXISTS order_items (
  id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL, variant_id INTEGER, name TEXT NOT NULL,
  qty REAL NOT NULL, price INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS order_events (
  id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL, status TEXT NOT NULL, user_id INTEGER,
  note TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS delivery_fees (
  wilaya INTEGER PRIMARY KEY, home INTEGER NOT NULL DEFAULT 0, desk INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY, category TEXT NOT NULL, amount INTEGER NOT NULL,
  from_cash INTEGER NOT NULL DEFAULT 1, note TEXT NOT NULL DEFAULT '', user_id INTEGER,
  session_id INTEGER, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS quotes (
  id INTEGER PRIMARY KEY, number TEXT NOT NULL, customer_id INTEGER, items TEXT NOT NULL,
  total INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', user_id INTEGER, at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS audit (
  id INTEGER PRIMARY KEY, user_id INTEGER, action TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '',
  at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS audit_at ON audit(at);
CREATE TABLE IF NOT EXISTS packs (
  id INTEGER PRIMARY KEY, product_id INTEGER NOT NULL, name TEXT NOT NULL, qty REAL NOT NULL,
  price INTEGER NOT NULL, barcode TEXT, active INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS packs_product ON packs(product_id);
CREATE UNIQUE INDEX IF NOT EXISTS packs_barcode ON packs(barcode)
  WHERE barcode IS NOT NULL AND barcode <> '' AND active = 1;
CREATE TABLE IF NOT EXISTS pages_links (site TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', variant_id INTEGER);
)sql";

// Columns added after the first files were made; files from before get them on opening.
struct UpgradeColumn {
  // Both tables named in kUpgradeColumns, sale_items and order_items, are created by kSchema
  // without these columns.
  const char* table;
  // None of these columns appears in kSchema's CREATE TABLE statements, so a table has them only
  // once its upgrade entry has been applied.
  const char* column;
  // The column definition written after the name. Each entry is NOT NULL with a default, which
  // SQLite requires when a NOT NULL column is added to a table that may already hold rows; those
  // rows then read the default.
  const char* type;
};
// After the upgrade, an older sale item reads units 1 and pack '', and an older order item also
// reads pack_id 0. Rows written before these columns therefore count as one unit each with no
// pack. units is REAL like the other quantities.
inline constexpr UpgradeColumn kUpgradeColumns[] = {
    {"sale_items", "units", "REAL NOT NULL DEFAULT 1"},
    {"sale_items", "pack", "TEXT NOT NULL DEFAULT ''"},
    {"order_items", "units", "REAL NOT NULL DEFAULT 1"},
    {"order_items", "pack", "TEXT NOT NULL DEFAULT ''"},
    {"order_items", "pack_id", "INTEGER NOT NULL DEFAULT 0"},
};

}  // namespace vs
