// Errors are values. A user error carries the HTTP status and the Arabic sentence the shop keeper
// reads; "no rows" is its own kind so the pipeline can answer 404; everything else is an internal
// error whose English text goes to the log. Wrapping adds context to the text but keeps the kind,
// so a user error buried under "saving product: ..." still reaches the user with its own words.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vs {

class Error {
 public:
  enum class Kind { User, NoRows, Internal };

  static Error user(int status, std::string msg) { return Error(Kind::User, status, std::move(msg)); }
  static Error noRows() { return Error(Kind::NoRows, 404, "no rows in result set"); }
  static Error internal(std::string text) { return Error(Kind::Internal, 500, std::move(text)); }

  Kind kind() const { return kind_; }
  bool isUser() const { return kind_ == Kind::User; }
  bool isNoRows() const { return kind_ == Kind::NoRows; }
  int status() const { return status_; }
  // The user's sentence for a user error; the innermost text otherwise.
  const std::string& msg() const { return msg_; }
  // The full text with every wrapping prefix, as logged.
  std::string text() const { return context_ + msg_; }

  // "migrate sale_items.units: " + cause; the kind and status of the cause stay.
  Error wrap(const std::string& prefix) const& {
    Error e = *this;
    e.context_ = prefix + e.context_;
    return e;
  }

 private:
  Error(Kind k, int status, std::string msg) : kind_(k), status_(status), msg_(std::move(msg)) {}
  Kind kind_;
  int status_;
  std::string msg_;
  std::string context_;
};

inline Error userErr(int status, std::string msg) { return Error::user(status, std::move(msg)); }

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string text) { return std::unexpected<Error>(Error::internal(std::move(text))); }

}  // namespace vs

// TRY(expr) (variadic, so braced argument lists pass whole): evaluates a Result; on error returns it from the enclosing function, otherwise yields
// the value (or nothing for Result<void>). Keeps call sites flat without exceptions.
#define VS_CONCAT_INNER(a, b) a##b
#define VS_CONCAT(a, b) VS_CONCAT_INNER(a, b)
#define TRY(...)                                                       \
  ({                                                                   \
    auto&& VS_CONCAT(try_r_, __LINE__) = (__VA_ARGS__);                    \
    if (!VS_CONCAT(try_r_, __LINE__))                                  \
      return ::std::unexpected(std::move(VS_CONCAT(try_r_, __LINE__)).error()); \
    std::move(VS_CONCAT(try_r_, __LINE__)).value();                    \
  })
