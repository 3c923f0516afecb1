/*
 * Wraps one SQLite connection behind a recursive mutex: open applies the connection settings, the
 * schema batch and the column upgrades. Q::exec and Q::each take the mutex, borrow a bound
 * statement from Db::prepare and step it. The free helpers build JSON rows, scalars, settings,
 * counters, stock movements and audit entries on top of Q. Prepared statements are cached by their
 * exact text and lent out through Lease, which returns them to the cache or finalises them when
 * the run ends.
 */
#include "db.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>

#include "schema.h"

namespace vs {

// A prepared statement borrowed for one run: the cached statement when it is free, or a fresh one
// when the same text is already running further up the stack. Reset (or finalised) on every way out.
class Db::Lease {
 public:
  Lease(sqlite3_stmt* st, CachedStmt* cached) : st_(st), cached_(cached) {}
  // The moved-from lease keeps its cache pointer but loses the statement, so its destructor does
  // nothing and only the new holder releases it.
  Lease(Lease&& o) noexcept : st_(std::exchange(o.st_, nullptr)), cached_(o.cached_) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (!st_) return;
    // A cached statement is reset and its bindings are cleared before it is marked free, so the
    // next borrower starts at the first row with every parameter NULL.
    if (cached_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
      cached_->inUse = false;
    } else {
      sqlite3_finalize(st_);
    }
  }
  sqlite3_stmt* get() const { return st_; }

 private:
  sqlite3_stmt* st_;
  CachedStmt* cached_;
};

Db::~Db() { close(); }

// Finalises every cached statement before closing the connection and leaves conn_ null, so later
// calls answer "database is closed".
void Db::close() {
  std::unique_lock lock(mu_);
  for (auto& [sql, c] : cache_) sqlite3_finalize(c.st);
  cache_.clear();
  if (conn_) sqlite3_close_v2(conn_);
  conn_ = nullptr;
}

Error Db::dbError(const std::string& prefix) const {
  return Error::internal(prefix + (conn_ ? sqlite3_errmsg(conn_) : "database is closed"));
}

Result<> Db::open(const std::string& path) {
  std::unique_lock lock(mu_);
  // Any earlier connection and its cached statements go first; every failure below closes again,
  // so conn_ is never left half set up.
  close();
  if (sqlite3_open_v2(path.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    Error e = dbError("schema: ");
    close();
    return fail(e);
  }
  // The connection settings come first: the schema batch must already run in WAL mode with the
  // busy time-out in force. A file that is not a database fails here or in the batch alike.
  const char* settings =
      "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA foreign_keys = 0; "
      "PRAGMA synchronous = NORMAL;";
  if (sqlite3_exec(conn_, settings, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(conn_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    Error e = dbError("schema: ");
    close();
    return fail(e);
  }
  Q q(*this);
  for (const auto& up : kUpgradeColumns) {
    if (scalarInt(q, "SELECT count(*) FROM pragma_table_info(?) WHERE name = ?", {up.table, up.column}) > 0)
      continue;
    std::string alter = fmt::format("ALTER TABLE {} ADD COLUMN {} {}", up.table, up.column, up.type);
    if (sqlite3_exec(conn_, alter.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      Error e = dbError(fmt::format("migrate {}.{}: ", up.table, up.column));
      close();
      return fail(e);
    }
  }
  return {};
}

// Touches the cache and connection without locking, so callers must already hold mu_, as Q::exec
// and Q::each do.
Result<Db::Lease> Db::prepare(std::string_view sql, const Args& args) {
  if (!conn_) return fail("database is closed");
  sqlite3_stmt* st = nullptr;
  CachedStmt* cached = nullptr;
  // The key is the exact text, so two strings that differ only in spacing get separate cache
  // entries.
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end() && !it->second.inUse) {
    cached = &it->second;
    st = cached->st;
  } else {
    // Reached when the text is new, or when its cached statement is still running further up the
    // stack; only new text gets a persistent cache entry, while the busy case gets a fresh
    // statement that the lease finalises.
    bool keep = it == cache_.end();
    if (sqlite3_prepare_v3(conn_, sql.data(), static_cast<int>(sql.size()), keep ? SQLITE_PREPARE_PERSISTENT : 0,
                           &st, nullptr) != SQLITE_OK)
      return fail(dbError());
    if (keep) cached = &cache_.emplace(std::string(sql), CachedStmt{st, false}).first->second;
  }
  if (cached) cached->inUse = true;
  Lease lease(st, cached);
  // Arguments bind to ?1, ?2 and so on in order; SQLITE_TRANSIENT has SQLite copy each text.
  for (size_t i = 0; i < args.size(); ++i) {
    const Arg& a = args[i];
    int col = static_cast<int>(i + 1), rc = SQLITE_OK;
    switch (a.kind()) {
      case Arg::Kind::Null: rc = sqlite3_bind_null(st, col); break;
      case Arg::Kind::Int: rc = sqlite3_bind_int64(st, col, a.i()); break;
      case Arg::Kind::Real: rc = sqlite3_bind_double(st, col, a.d()); break;
      case Arg::Kind::Text:
        rc = sqlite3_bind_text(st, col, a.s().data(), static_cast<int>(a.s().size()), SQLITE_TRANSIENT);
        break;
    }
    // Returning here destroys the lease, so a cached statement is reset and marked free again.
    if (rc != SQLITE_OK) return fail(dbError());
  }
  return lease;
}

Result<> Db::begin() {
  if (!conn_) return fail("database is closed");
  if (sqlite3_exec(conn_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(dbError());
  return {};
}

Result<> Db::commit() {
  if (sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(dbError());
  return {};
}

void Db::rollback() {
  // Skipped when SQLite is already in autocommit mode, as after a failed BEGIN or when an error
  // has already ended the transaction.
  if (conn_ && !sqlite3_get_autocommit(conn_)) sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<ExecResult> Q::exec(std::string_view sql, const Args& args) {
  std::unique_lock lock(db_->mu_);
  auto lease = TRY(db_->prepare(sql, args));
  int rc;
  // Any rows the statement returns are stepped past and dropped; only the connection's change
  // count and last row id are reported.
  while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return fail(db_->dbError());
  return ExecResult{sqlite3_changes64(db_->conn_), sqlite3_last_insert_rowid(db_->conn_)};
}

Result<> Q::each(std::string_view sql, const Args& args, const std::function<Result<>(const Row&)>& fn) {
  std::unique_lock lock(db_->mu_);
  auto lease = TRY(db_->prepare(sql, args));
  // One Row wraps the statement for the whole run, so fn must not keep it beyond its call.
  Row r(lease.get());
  int rc;
  while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) TRY(fn(r));
  if (rc != SQLITE_DONE) return fail(db_->dbError());
  return {};
}

int Row::size() const { return sqlite3_column_count(st_); }
bool Row::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
int64_t Row::i64(int col) const { return sqlite3_column_int64(st_, col); }
double Row::f64(int col) const { return sqlite3_column_double(st_, col); }
std::string Row::name(int col) const { return sqlite3_column_name(st_, col); }

std::string Row::text(int col) const {
  // Taking the blob pointer before the byte count keeps embedded zero bytes; a NULL column gives
  // an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}

json Row::value(int col) const {
  switch (sqlite3_column_type(st_, col)) {
    case SQLITE_INTEGER: return i64(col);
    case SQLITE_FLOAT: return f64(col);
    case SQLITE_NULL: return nullptr;
    default: return text(col);
  }
}

Result<json> rows(Q q, std::string_view sql, const Args& args) {
  json out = json::array();
  std::vector<std::string> names;
  TRY(q.each(sql, args, [&](const Row& r) -> Result<> {
    // Column names are converted once, on the first row; with no rows the result stays the empty
    // array.
    if (names.empty())
      for (int c = 0; c < r.size(); ++c) names.push_back(camel(r.name(c)));
    json obj = json::object();
    for (int c = 0; c < r.size(); ++c) obj[names[c]] = r.value(c);
    out.push_back(std::move(obj));
    return {};
  }));
  return out;
}

// Every matching row is built before the first one is taken.
Result<json> row(Q q, std::string_view sql, const Args& args) {
  json list = TRY(rows(q, sql, args));
  if (list.empty()) return fail(Error::noRows());
  return std::move(list[0]);
}

namespace {
// The first column of the first row when it has the wanted JSON kind; nothing otherwise.
json firstValue(Q q, std::string_view sql, const Args& args) {
  json v;
  bool first = true;
  auto r = q.each(sql, args, [&](const Row& row) -> Result<> {
    // Only the first row is kept, but any later rows are still stepped through to the end.
    if (first && row.size() > 0) v = row.value(0);
    first = false;
    return {};
  });
  // A failed query is not passed on: it gives null, which each scalar helper turns into its zero
  // value.
  return r ? v : json();
}
}  // namespace

int64_t scalarInt(Q q, std::string_view sql, const Args& args) {
  json v = firstValue(q, sql, args);
  return v.is_number_integer() ? v.get<int64_t>() : 0;
}

double scalarReal(Q q, std::string_view sql, const Args& args) {
  json v = firstValue(q, sql, args);
  return v.is_number_float() ? v.get<double>() : 0.0;
}

std::string scalarText(Q q, std::string_view sql, const Args& args) {
  json v = firstValue(q, sql, args);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string camel(std::string_view column) {
  std::string out;
  bool first = true, upper = false;
  for (char c : column) {
    // Each underscore is dropped and makes the next lower-case ASCII letter upper-case:
    // "qty_after" gives "qtyAfter" and "_id" gives "Id", while "price_2" gives "price2" because a
    // digit is kept as it is and clears the flag.
    if (c == '_') {
      first = false;
      upper = true;
      continue;
    }
    if (upper && !first && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = false;
    out += c;
  }
  return out;
}

int64_t now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int localYear(int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // localtime_r applies the process's time zone, so near midnight at the turn of the year the
  // result can differ from the UTC year.
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

std::string getSetting(Q q, std::string_view key) {
  return scalarText(q, "SELECT value FROM settings WHERE key = ?", {key});
}

Result<> putSetting(Q q, std::string_view key, std::string_view value) {
  TRY(q.exec("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value}));
  return {};
}

Result<std::string> nextNumber(Q q, std::string_view counter, std::string_view prefix, bool yearly) {
  int year = localYear(now());
  // Yearly counters are keyed by the counter name plus the year, so each year starts again at 1;
  // the upsert creates the row at 1 or adds 1 to it.
  std::string key = yearly ? fmt::format("{}-{}", counter, year) : std::string(counter);
  TRY(q.exec("INSERT INTO counters(name, n) VALUES(?, 1) ON CONFLICT(name) DO UPDATE SET n = n + 1", {key}));
  int64_t n = scalarInt(q, "SELECT n FROM counters WHERE name = ?", {key});
  // With n = 7 a plain counter gives "V-000007" and a yearly one prefix/year/0007; numbers wider
  // than the padding are printed in full.
  return yearly ? fmt::format("{}/{}/{:04d}", prefix, year, n) : fmt::format("{}-{:06d}", prefix, n);
}

Result<> move(Q q, int64_t variantId, std::string_view reason, std::string_view refType, int64_t refId,
              double delta, int64_t userId, std::string_view note) {
  // A zero delta changes nothing and records no movement.
  if (delta == 0) return {};
  // Stock is rounded to three decimals: qty 2.5 with delta -0.125 stores 2.375, and that stored
  // value is what is read back as qty_after.
  auto up = TRY(q.exec("UPDATE variants SET qty = round(qty + ?, 3) WHERE id = ?", {delta, variantId}));
  // No matched row means the variant id does not exist, and no movement is written.
  if (up.changes == 0) return fail("variant not found");
  double after = 0;
  TRY(q.each("SELECT qty FROM variants WHERE id = ?", {variantId}, [&](const Row& r) -> Result<> {
    after = r.f64(0);
    return {};
  }));
  TRY(q.exec("INSERT INTO movements(variant_id, delta, qty_after, reason, ref_type, ref_id, user_id, note, at) "
             "VALUES(?,?,?,?,?,?,?,?,?)",
             {variantId, delta, after, reason, refType, refId, userId ? Arg(userId) : Arg(nullptr), note, now()}));
  return {};
}

void audit(Q q, int64_t userId, std::string_view action, std::string_view detail) {
  (void)q.exec("INSERT INTO audit(user_id, action, detail, at) VALUES(?,?,?,?)",
               {userId ? Arg(userId) : Arg(nullptr), action, detail, now()});
}

}  // namespace vs
