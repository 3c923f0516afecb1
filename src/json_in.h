// Reading request bodies into plain request records (SaleIn, OrderIn, ...).
//
// A record type T describes its members once, with a free function found by argument lookup:
//
//   void read(JsonIn& in, UserIn& u) { in("id", u.id); in("name", u.name); in("active", u.active); }
//
// Member names match without regard to letter case, unknown members are ignored, null counts as
// absent, and a value of the wrong type (text for a number, a fraction for an integer) fails the
// whole body with 400 "طلب غير صالح".
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace vs {

using json = nlohmann::json;

inline constexpr size_t kBodyLimit = 8 * 1024 * 1024;
inline constexpr const char* kBadRequest = "طلب غير صالح";

class JsonIn;

// Reads one JSON value into a target; false when the value has the wrong type.
bool readValue(const json& v, int64_t& out);
bool readValue(const json& v, double& out);
bool readValue(const json& v, std::string& out);
bool readValue(const json& v, bool& out);
bool readValue(const json& v, json& out);
bool readValue(const json& v, std::map<std::string, bool>& out);
bool readValue(const json& v, std::map<std::string, std::string>& out);
template <class T>
bool readValue(const json& v, std::optional<T>& out);
template <class T>
bool readValue(const json& v, std::vector<T>& out);
template <class T>
  requires requires(JsonIn& in, T& t) { read(in, t); }
bool readValue(const json& v, T& out);

class JsonIn {
 public:
  explicit JsonIn(const json& obj) : obj_(obj) {}

  template <class T>
  void operator()(std::string_view name, T& out) {
    const json* v = find(name);
    if (v && !v->is_null() && !readValue(*v, out)) ok_ = false;
  }
  bool ok() const { return ok_; }
  void fail() { ok_ = false; }

 private:
  const json* find(std::string_view name) const;
  const json& obj_;
  bool ok_ = true;
};

template <class T>
bool readValue(const json& v, std::optional<T>& out) {
  if (v.is_null()) return true;
  T t{};
  if (!readValue(v, t)) return false;
  out = std::move(t);
  return true;
}

template <class T>
bool readValue(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const auto& item : v) {
    T t{};
    if (!item.is_null() && !readValue(item, t)) return false;
    out.push_back(std::move(t));
  }
  return true;
}

template <class T>
  requires requires(JsonIn& in, T& t) { read(in, t); }
bool readValue(const json& v, T& out) {
  if (!v.is_object()) return false;
  JsonIn in(v);
  read(in, out);
  return in.ok();
}

// Parses the first JSON value of the text (what follows it is not looked at).
Result<json> parseFirstValue(std::string_view text);

// The whole request body as a record, or the user error 400 "طلب غير صالح".
template <class T>
Result<T> decodeJson(std::string_view body) {
  auto v = parseFirstValue(body);
  T out{};
  if (!v || !readValue(*v, out)) return fail(userErr(400, kBadRequest));
  return out;
}

}  // namespace vs
