// The store file: schema on fresh and old files, the query helpers, numbering, stock movements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "api_fixture.h"
#include "db.h"

namespace vs {
namespace {

using test::TempDir;

class DbTest : public ::testing::Test {
 protected:
  // Each test opens a new file in its own temporary folder, so the schema is always created fresh.
  void SetUp() override { ASSERT_TRUE(db.open(dir.path() + "/stock.db")); }
  Q q() { return db.q(); }
  int64_t addVariant(double qty = 0) {
    auto p = q().exec("INSERT INTO products(name, created_at, updated_at) VALUES('قلم', 1, 1)");
    return q().exec("INSERT INTO variants(product_id, qty) VALUES(?, ?)", {p->lastId, qty})->lastId;
  }

  TempDir dir;
  Db db;
};

TEST_F(DbTest, FreshFileHasWholeSchemaAndReopeningChangesNothing) {
  auto count = [&](const char* type) {
    return scalarInt(q(), "SELECT count(*) FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'", {type});
  };
  // Tables and indexes are counted without SQLite's own sqlite_ objects, so a second open that
  // creates anything would change these counts.
  EXPECT_EQ(count("table"), 27);
  EXPECT_EQ(count("index"), 15);
  ASSERT_TRUE(q().exec("INSERT INTO settings(key, value) VALUES('store_name', 'x')"));
  // Reopening the same file must keep the row written before it.
  ASSERT_TRUE(db.open(dir.path() + "/stock.db"));
  EXPECT_EQ(count("table"), 27);
  EXPECT_EQ(count("index"), 15);
  EXPECT_EQ(getSetting(q(), "store_name"), "x");
  // Opening puts the file in WAL journal mode.
  EXPECT_EQ(scalarText(q(), "PRAGMA journal_mode"), "wal");
}

// Builds by hand a file whose sale_items and order_items lack the upgrade columns. Opening it must
// add units, pack and pack_id to the existing rows with their default values.
TEST(DbOpen, OldFileGetsUpgradeColumnsWithDefaults) {
  TempDir dir;
  std::string path = dir.path() + "/stock.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE sale_items (id INTEGER PRIMARY KEY, sale_id INTEGER NOT NULL, variant_id INTEGER "
                         "NOT NULL, name TEXT NOT NULL, qty REAL NOT NULL, price INTEGER NOT NULL, discount INTEGER "
                         "NOT NULL DEFAULT 0, buy_price INTEGER NOT NULL DEFAULT 0, returned REAL NOT NULL DEFAULT 0);"
                         "INSERT INTO sale_items(sale_id, variant_id, name, qty, price) VALUES(1, 1, 'old', 2, 50);"
                         "CREATE TABLE order_items (id INTEGER PRIMARY KEY, order_id INTEGER NOT NULL, variant_id "
                         "INTEGER, name TEXT NOT NULL, qty REAL NOT NULL, price INTEGER NOT NULL);"
                         "INSERT INTO order_items(order_id, name, qty, price) VALUES(1, 'old', 1, 10);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);

  Db db;
  ASSERT_TRUE(db.open(path));
  Q q = db.q();
  json sale = row(q, "SELECT units, pack FROM sale_items").value();
  // Keys are camel-cased by row, so pack_id reads as "packId".
  EXPECT_EQ(sale, (json{{"units", 1}, {"pack", ""}}));
  json order = row(q, "SELECT units, pack, pack_id FROM order_items").value();
  EXPECT_EQ(order, (json{{"units", 1}, {"pack", ""}, {"packId", 0}}));
}

TEST(DbOpen, NotADatabaseFailsWithSchemaPrefix) {
  TempDir dir;
  std::string path = dir.path() + "/stock.db";
  // A file of 4096 'x' bytes, which SQLite refuses as a database.
  std::ofstream(path) << std::string(4096, 'x');
  Db db;
  auto r = db.open(path);
  ASSERT_FALSE(r);
  // rfind at 0 tests that the error text begins with "schema: ".
  EXPECT_EQ(r.error().text().rfind("schema: ", 0), 0u) << r.error().text();
}

TEST(Camel, TurnsColumnNamesIntoMemberNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"created_at", "createdAt"}, {"qty_after", "qtyAfter"}, {"v_price", "vPrice"},
      {"id", "id"},                {"a__b", "aB"},            {"user", "user"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(camel(in), want) << in;
}

TEST_F(DbTest, RowsKeepStorageClassesAndAnswerEmptyList) {
  // A query with no rows gives an empty JSON array, not null.
  json none = rows(q(), "SELECT 1 AS one WHERE 0").value();
  EXPECT_EQ(none.dump(), "[]");
  json r = row(q(), "SELECT NULL AS none_here, 5 AS five, 5.0 AS real_five, 'x' AS some_text, x'6869' AS blob").value();
  EXPECT_TRUE(r["noneHere"].is_null());
  EXPECT_EQ(r["five"], 5);
  // A REAL column stays a floating-point number even when whole, and dumps as "5.0".
  EXPECT_TRUE(r["realFive"].is_number_float());
  EXPECT_EQ(r["realFive"].dump(), "5.0");  // reads back as the same value
  EXPECT_EQ(r["someText"], "x");
  // A blob column comes back as a JSON string.
  EXPECT_EQ(r["blob"], "hi");
  // row, unlike rows, turns zero rows into the "no rows" error.
  EXPECT_TRUE(row(q(), "SELECT 1 WHERE 0").error().isNoRows());
}

TEST_F(DbTest, ScalarGivesZeroValuesOnAnyFailure) {
  // Each helper answers its zero value for no row, NULL, a wrong type or a failed query, and never
  // reports an error.
  EXPECT_EQ(scalarInt(q(), "SELECT 1 WHERE 0"), 0);
  EXPECT_EQ(scalarInt(q(), "SELECT NULL"), 0);
  EXPECT_EQ(scalarInt(q(), "SELECT 'text'"), 0);
  EXPECT_EQ(scalarInt(q(), "SELECT * FROM no_such_table"), 0);
  EXPECT_EQ(scalarText(q(), "SELECT 7"), "");
  EXPECT_EQ(scalarReal(q(), "SELECT 2.5"), 2.5);
  EXPECT_EQ(getSetting(q(), "never_written"), "");
}

TEST_F(DbTest, NumbersFollowEachOtherAndGrowPastSixDigits) {
  // Numbers are the prefix, a dash and six zero-padded digits, counted per name in the counters
  // table.
  EXPECT_EQ(nextNumber(q(), "sale", "V", false).value(), "V-000001");
  EXPECT_EQ(nextNumber(q(), "sale", "V", false).value(), "V-000002");
  ASSERT_TRUE(q().exec("UPDATE counters SET n = 999999 WHERE name = 'sale'"));
  // Past six digits the number simply grows longer: 999999 is followed by V-1000000.
  EXPECT_EQ(nextNumber(q(), "sale", "V", false).value(), "V-1000000");
}

TEST_F(DbTest, YearlyNumbersStartAgainInANewYear) {
  int year = localYear(now());
  // A yearly counter is stored per year as "invoice-YEAR". A count under last year's key must not
  // carry into this year.
  ASSERT_TRUE(q().exec("INSERT INTO counters(name, n) VALUES(?, 153)", {"invoice-" + std::to_string(year - 1)}));
  // Yearly numbers are prefix/year/four digits, starting again at 0001.
  EXPECT_EQ(nextNumber(q(), "invoice", "F", true).value(), "F/" + std::to_string(year) + "/0001");
  EXPECT_EQ(nextNumber(q(), "invoice", "F", true).value(), "F/" + std::to_string(year) + "/0002");
  // Last year's counter is left as it was.
  EXPECT_EQ(scalarInt(q(), "SELECT n FROM counters WHERE name = ?", {"invoice-" + std::to_string(year - 1)}), 153);
}

TEST_F(DbTest, FailedDocumentGivesItsNumberBack) {
  auto failed = db.tx([&](Q& t) -> Result<> {
    TRY(nextNumber(t, "sale", "V", false));
    // Failing the transaction rolls back the counter step, so the next document gets V-000001
    // again.
    return fail("document failed");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(nextNumber(q(), "sale", "V", false).value(), "V-000001");
}

TEST_F(DbTest, MoveRoundsStockAndRecordsEveryChange) {
  int64_t v = addVariant(0.1);
  // 0.1 + 0.2 is stored as exactly 0.3 because move rounds the new stock to three decimals.
  ASSERT_TRUE(db.tx([&](Q& t) { return move(t, v, "adjust", "", 0, 0.2, 0, ""); }));
  EXPECT_EQ(scalarReal(q(), "SELECT qty FROM variants WHERE id = ?", {v}), 0.3);
  ASSERT_TRUE(db.tx([&](Q& t) { return move(t, v, "sale", "sale", 9, -2, 7, "n"); }));
  json m = row(q(), "SELECT delta, qty_after, reason, ref_type, ref_id, user_id, note FROM movements ORDER BY id DESC")
               .value();
  // The quantity after the move may go below zero: 0.3 - 2 gives -1.7.
  EXPECT_EQ(m, (json{{"delta", -2.0}, {"qtyAfter", -1.7}, {"reason", "sale"}, {"refType", "sale"}, {"refId", 9},
                     {"userId", 7}, {"note", "n"}}));
  // A zero delta succeeds but records no movement, which leaves the count at 2.
  ASSERT_TRUE(db.tx([&](Q& t) { return move(t, v, "adjust", "", 0, 0, 0, ""); }));
  EXPECT_EQ(scalarInt(q(), "SELECT count(*) FROM movements"), 2);
  // A user id of 0 is stored as NULL.
  EXPECT_TRUE(row(q(), "SELECT user_id FROM movements WHERE reason = 'adjust'").value()["userId"].is_null());
}

TEST_F(DbTest, MoveOfMissingVariantRollsTheCallerBack) {
  int64_t v = addVariant(5);
  auto r = db.tx([&](Q& t) -> Result<> {
    TRY(move(t, v, "sale", "sale", 1, -1, 0, ""));
    // The second move names a missing variant; its failure must undo the first move as well.
    return move(t, 999, "sale", "sale", 1, -1, 0, "");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "variant not found");
  // Stock and movements are as they were before the transaction.
  EXPECT_EQ(scalarReal(q(), "SELECT qty FROM variants WHERE id = ?", {v}), 5.0);
  EXPECT_EQ(scalarInt(q(), "SELECT count(*) FROM movements"), 0);
}

TEST_F(DbTest, AuditFailureDoesNotStopTheOperation) {
  // User id 0 is stored as NULL here too.
  audit(q(), 0, "login", "");
  EXPECT_TRUE(row(q(), "SELECT user_id FROM audit").value()["userId"].is_null());
  // With the audit table gone, every audit call fails.
  ASSERT_TRUE(q().exec("DROP TABLE audit"));
  auto r = db.tx([&](Q& t) -> Result<> {
    audit(t, 1, "setup", "x");
    TRY(t.exec("INSERT INTO settings(key, value) VALUES('k', 'v')"));
    return {};
  });
  // The failed audit inside the transaction neither fails it nor stops the insert that follows.
  EXPECT_TRUE(r);
  EXPECT_EQ(getSetting(q(), "k"), "v");
}

}  // namespace
}  // namespace vs
