// The store database: one SQLite connection shared by the whole process, the schema, and the small
// set of helpers every handler uses (Q, rows/row/scalar, nextNumber, move, audit, getSetting, now).
//
// Locking: the connection is guarded by one recursive mutex. A single statement holds it for that
// statement; a transaction holds it from BEGIN to COMMIT/ROLLBACK, so a request's reads and writes
// are consistent and other requests simply wait. Re-entry from the same thread is allowed so that
// a helper called with the shared handle inside a transaction joins it instead of dead-locking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vs {

using json = nlohmann::json;

// One bound statement argument. Arguments are always bound, never spliced into the text.
class Arg {
 public:
  enum class Kind { Null, Int, Real, Text };
  Arg(std::nullptr_t) {}
  Arg(bool v) : kind_(Kind::Int), i_(v) {}
  Arg(int v) : kind_(Kind::Int), i_(v) {}
  Arg(long v) : kind_(Kind::Int), i_(v) {}
  Arg(long long v) : kind_(Kind::Int), i_(v) {}
  Arg(unsigned v) : kind_(Kind::Int), i_(v) {}
  Arg(double v) : kind_(Kind::Real), d_(v) {}
  Arg(const char* v) : kind_(Kind::Text), s_(v) {}
  Arg(std::string_view v) : kind_(Kind::Text), s_(v) {}
  Arg(const std::string& v) : kind_(Kind::Text), s_(v) {}
  template <class T>
  Arg(const std::optional<T>& v) : Arg(v ? Arg(*v) : Arg(nullptr)) {}

  Kind kind() const { return kind_; }
  int64_t i() const { return i_; }
  double d() const { return d_; }
  std::string_view s() const { return s_; }

 private:
  Kind kind_ = Kind::Null;
  int64_t i_ = 0;
  double d_ = 0;
  std::string_view s_;  // the caller's text lives until the statement has run
};
using Args = std::vector<Arg>;

// The current row of a running query.
class Row {
 public:
  explicit Row(sqlite3_stmt* st) : st_(st) {}
  int size() const;
  bool isNull(int col) const;
  int64_t i64(int col) const;
  double f64(int col) const;
  std::string text(int col) const;
  // The column as a JSON value of its storage class (BLOB as text).
  json value(int col) const;
  std::string name(int col) const;

 private:
  sqlite3_stmt* st_;
};

struct ExecResult {
  int64_t changes = 0;
  int64_t lastId = 0;
};

class Db;

// The query interface offered alike by the shared handle and by an open transaction.
class Q {
 public:
  explicit Q(Db& db) : db_(&db) {}
  Result<ExecResult> exec(std::string_view sql, const Args& args = {});
  // Runs fn for every result row; stops at the first error fn returns.
  Result<> each(std::string_view sql, const Args& args, const std::function<Result<>(const Row&)>& fn);
  Db& db() { return *db_; }

 private:
  Db* db_;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens (creating when missing) and brings the schema up to date. Replaces any open connection,
  // so a restore can swap the file while requests wait on the mutex.
  Result<> open(const std::string& path);
  void close();
  Q q() { return Q(*this); }

  // Runs fn inside one transaction: commit when it succeeds, roll back and return its error when not.
  template <class F>
  auto tx(F&& fn) -> decltype(fn(std::declval<Q&>())) {
    std::unique_lock lock(mu_);
    if (auto r = begin(); !r) return fail(r.error());
    Q q(*this);
    auto result = fn(q);
    if (!result) {
      rollback();
      return result;
    }
    if (auto r = commit(); !r) {
      rollback();
      return fail(r.error());
    }
    return result;
  }

  std::recursive_mutex& mutex() { return mu_; }

 private:
  friend class Q;
  struct CachedStmt {
    sqlite3_stmt* st = nullptr;
    bool inUse = false;
  };
  // A prepared statement for sql: the cached one when free, else a fresh one owned by the holder.
  class Lease;
  Result<Lease> prepare(std::string_view sql, const Args& args);
  Result<> begin();
  Result<> commit();
  void rollback();
  Error dbError(const std::string& prefix = {}) const;

  std::recursive_mutex mu_;
  sqlite3* conn_ = nullptr;
  std::unordered_map<std::string, CachedStmt> cache_;
};

// Rows as the API returns them: objects keyed by camel-case column names; [] when none.
Result<json> rows(Q q, std::string_view sql, const Args& args = {});
// The first row, or the "no rows" error (answered 404 "غير موجود").
Result<json> row(Q q, std::string_view sql, const Args& args = {});
// First column of the first row; any failure (no row, NULL, other type) gives the zero value.
int64_t scalarInt(Q q, std::string_view sql, const Args& args = {});
double scalarReal(Q q, std::string_view sql, const Args& args = {});
std::string scalarText(Q q, std::string_view sql, const Args& args = {});

// created_at -> createdAt; a doubled underscore adds nothing.
std::string camel(std::string_view column);

// Milliseconds since 1970-01-01 UTC.
int64_t now();
// The local calendar year of a time in milliseconds.
int localYear(int64_t ms);

// The stored value of a settings key, "" when never written.
std::string getSetting(Q q, std::string_view key);
Result<> putSetting(Q q, std::string_view key, std::string_view value);

// The next document number of a counter: "V-000042", or yearly "F/2026/0001".
Result<std::string> nextNumber(Q q, std::string_view counter, std::string_view prefix, bool yearly);

// The one way stock changes: adds delta to the variant's stock and records the movement.
Result<> move(Q q, int64_t variantId, std::string_view reason, std::string_view refType, int64_t refId,
              double delta, int64_t userId, std::string_view note);

// Appends to the audit trail; a failure is dropped so the operation goes on.
void audit(Q q, int64_t userId, std::string_view action, std::string_view detail);

}  // namespace vs
