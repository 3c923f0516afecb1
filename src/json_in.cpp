/*
 * Matches request-body members to record fields and converts JSON values into C++ targets,
 * refusing any value of the wrong kind. JsonIn::operator() calls find and then readValue, and
 * parseFirstValue turns the body text into the json those readers start from.
 */
#include "json_in.h"

#include <limits>
#include <sstream>

namespace vs {
namespace {

// Folds only ASCII A to Z, so "Name" matches "name" while non-ASCII letters must match byte for
// byte.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const json* JsonIn::find(std::string_view name) const {
  if (!obj_.is_object()) return nullptr;
  auto exact = obj_.find(std::string(name));
  if (exact != obj_.end()) return &*exact;
  // An exact key wins; otherwise the first key in the object's iteration order that equals the
  // name, ignoring case, is used.
  for (auto it = obj_.begin(); it != obj_.end(); ++it)
    if (equalFold(it.key(), name)) return &it.value();
  return nullptr;
}

bool readValue(const json& v, int64_t& out) {
  // Fractions and values out of range fail: 2.5 is not an integer, and the unsigned
  // 9223372036854775808 is above int64's maximum.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(v.get<uint64_t>());
    return true;
  }
  return false;
}

bool readValue(const json& v, double& out) {
  // Any JSON number, integer or fraction, is accepted as a double.
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

bool readValue(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool readValue(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool readValue(const json& v, json& out) {
  out = v;
  return true;
}

bool readValue(const json& v, std::map<std::string, bool>& out) {
  if (!v.is_object()) return false;
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Null members are skipped rather than stored, so {"a": null} gives an empty map.
    if (it->is_null()) continue;
    if (!it->is_boolean()) return false;
    out[it.key()] = it->get<bool>();
  }
  return true;
}

bool readValue(const json& v, std::map<std::string, std::string>& out) {
  if (!v.is_object()) return false;
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->is_null()) continue;
    if (!it->is_string()) return false;
    out[it.key()] = it->get<std::string>();
  }
  return true;
}

Result<json> parseFirstValue(std::string_view text) {
  // The stream operator parses without demanding the end of input, so whatever follows the first
  // complete value is left unread.
  std::istringstream in{std::string(text)};
  json v;
  try {
    in >> v;
  } catch (const json::exception&) {
    // Any parse failure, empty text included, becomes the user's 400 rather than an internal
    // error.
    return fail(userErr(400, kBadRequest));
  }
  return v;
}

}  // namespace vs
