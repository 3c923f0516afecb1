/*
 * Keeps accounts and sign-in: salted SHA-256 PIN hashes, loading an active user with its
 * permission map, and a per-id limiter on failed PINs. routesAuth registers the routes open before
 * sign-in. These are the state read, first-time setup, login and logout. Setup and login both end
 * by putting the loaded user into app.setUser, which later requests read through app.currentUser.
 * One limiter is shared by every login request for the life of the routes.
 */
#include "users.h"

#include <chrono>

#include "crypto.h"
#include "log.h"
#include "settings.h"
#include "text.h"

namespace vs {

bool LoginLimiter::allowed(int64_t id) {
  std::lock_guard lock(mu_);
  // operator[] creates an empty list for a new id, so each id asked about keeps an entry.
  auto& list = failures_[id];
  auto cutoff = clock_() - kWindow;
  while (!list.empty() && list.front() <= cutoff) list.pop_front();
  return list.size() < kMaxFailures;
}

void LoginLimiter::failed(int64_t id) {
  std::lock_guard lock(mu_);
  failures_[id].push_back(clock_());
}

Result<std::string> hashPIN(std::string_view pin) {
  std::string salt = TRY(newSecret(8));
  // The stored form is "salt$hex". checkPIN splits it at the first '$'.
  return salt + "$" + sha256Hex(salt + ":" + std::string(pin));
}

bool checkPIN(std::string_view stored, std::string_view pin) {
  size_t dollar = stored.find('$');
  // Text with no '$' never matches any PIN.
  if (dollar == std::string_view::npos) return false;
  std::string digest = sha256Hex(std::string(stored.substr(0, dollar)) + ":" + std::string(pin));
  return constantTimeEqual(digest, stored.substr(dollar + 1));
}

Result<std::pair<User, std::string>> loadUser(Q q, int64_t id) {
  json r = TRY(row(q, "SELECT id, name, role, perms, pin_hash, active FROM users WHERE id = ?", {id}));
  // An inactive account is reported as "no rows", the same as a missing one, so login treats both
  // alike.
  if (r["active"] != 1) return fail(Error::noRows());
  User u;
  u.id = r["id"].get<int64_t>();
  u.name = r["name"].is_string() ? r["name"].get<std::string>() : "";
  u.role = r["role"].is_string() ? r["role"].get<std::string>() : "";
  u.perms = parsePerms(r["perms"]);
  // The row's keys come back camel-cased, so the pin_hash column reads as "pinHash". A non-text
  // hash becomes "", which checkPIN rejects.
  return std::pair{std::move(u), r["pinHash"].is_string() ? r["pinHash"].get<std::string>() : std::string()};
}

std::map<std::string, bool> parsePerms(const json& stored) {
  std::map<std::string, bool> perms;
  if (!stored.is_string()) return perms;
  // Parsing is done without exceptions; text that is not JSON, or JSON that readValue cannot read
  // into the map, leaves the map empty.
  if (!readValue(json::parse(stored.get<std::string>(), nullptr, false), perms)) perms.clear();
  return perms;
}

std::string permsText(const std::map<std::string, bool>& requested) {
  json out = json::object();  // nlohmann keeps object keys sorted
  // Only names from kPermissions that the request sets to true are kept; unknown names and false
  // values are dropped.
  for (const auto& name : kPermissions)
    if (auto it = requested.find(name); it != requested.end() && it->second) out[name] = true;
  return out.dump();
}

namespace {

struct SetupIn {
  std::string store, owner, pin, phone, wilaya;
};
void read(JsonIn& in, SetupIn& s) {
  in("store", s.store);
  in("owner", s.owner);
  in("pin", s.pin);
  in("phone", s.phone);
  in("wilaya", s.wilaya);
}

struct LoginIn {
  int64_t id = 0;
  std::string pin;
};
void read(JsonIn& in, LoginIn& l) {
  in("id", l.id);
  in("pin", l.pin);
}

json openSession(Q q) {
  // The newest cash session still open, or null when there is none or the query fails.
  auto s = row(q,
               "SELECT s.*, coalesce(u.name, '') AS user FROM cash_sessions s LEFT JOIN users u ON u.id = s.user_id "
               "WHERE s.closed_at IS NULL ORDER BY s.id DESC LIMIT 1");
  return s ? *s : json(nullptr);
}

json state(App& app) {
  Q q = app.db.q();
  // Owners come first through role DESC, then names A to Z. A failed query gives an empty list,
  // which reports setup as not done.
  json users = rows(q, "SELECT id, name, role FROM users WHERE active = 1 ORDER BY role DESC, name").value_or(json::array());
  json store = json::object();
  for (const char* key : kPublicSettings) store[key] = getSetting(q, key);
  UserPtr user = app.currentUser();
  return {
      {"version", kVersion},
      {"setup", !users.empty()},
      {"users", users},
      {"user", user ? user->toJson() : json(nullptr)},
      {"update", nullptr},
      {"store", store},
      {"perms", kPermissions},
      {"session", openSession(q)},
  };
}

}  // namespace

void routesAuth(App& app, Router& r) {
  auto limiter = std::make_shared<LoginLimiter>();

  r.openGet("/api/state", [&app](const Req&) -> Result<json> { return state(app); });

  r.openPost("/api/setup", [&app](const Req& req) -> Result<json> {
    SetupIn in = TRY(decodeBody<SetupIn>(req));
    const Error alreadySet = userErr(409, "البرنامج مُعدّ مسبقًا");
    Q q = app.db.q();
    // A quick refusal before hashing; the check is repeated inside the transaction.
    if (scalarInt(q, "SELECT count(*) FROM users") > 0) return fail(alreadySet);
    std::string store = clip(in.store, 80), owner = clip(in.owner, 60);
    if (store.empty() || owner.empty() || !isPin(in.pin))
      return fail(userErr(400, "اكتب اسم المتجر واسمك ورمزًا سريًا من 4 إلى 8 أرقام"));
    std::string hash = TRY(hashPIN(in.pin));
    auto saved = app.tx([&](Q& t) -> Result<int64_t> {
      // Asked again inside the transaction: two setups racing must not make two owners.
      if (scalarInt(t, "SELECT count(*) FROM users") > 0) return fail(alreadySet);
      auto ins = TRY(t.exec("INSERT INTO users(name, pin_hash, role, perms, created_at) VALUES(?,?, 'owner', '{}', ?)",
                            {owner, hash, now()}));
      const std::pair<const char*, std::string> first[] = {
          {"receipt_width", "80"},        {"doc_lang", "ar"},
          {"tva_rate", "19"},             {"receipt_footer", "شكرًا لزيارتكم"},
          {"low_stock_alert", "1"},       {"store_name", store},
          {"store_phone", clip(in.phone, 30)}, {"store_address", clip(in.wilaya, 120)},
      };
      // Any failed setting write ends the transaction with that error, so the owner insert goes
      // back too.
      for (const auto& [key, value] : first) TRY(putSetting(t, key, value));
      TRY(t.exec("INSERT OR IGNORE INTO categories(name) VALUES('عام')"));
      return ins.lastId;
    });
    // User errors, such as the repeated count check, pass through as they are. Other failures are
    // logged and answered with a generic 500.
    if (!saved && saved.error().isUser()) return fail(saved.error());
    if (!saved) {
      logf("setup: {}", saved.error().text());
      return fail(userErr(500, "تعذّر الحفظ"));
    }
    // Reloaded through loadUser, so the session holds the same shape of user that login produces.
    auto [owner_, hash_] = TRY(loadUser(q, *saved));
    auto user = std::make_shared<const User>(std::move(owner_));
    app.setUser(user);
    audit(q, user->id, "setup", in.store);
    return json{{"user", user->toJson()}};
  });

  r.openPost("/api/login", [&app, limiter](const Req& req) -> Result<json> {
    LoginIn in = TRY(decodeBody<LoginIn>(req));
    // Checked before the database lookup, so a locked-out id costs no query.
    if (!limiter->allowed(in.id)) return fail(userErr(429, "محاولات كثيرة خاطئة. انتظر 5 دقائق."));
    Q q = app.db.q();
    auto found = loadUser(q, in.id);
    // Only a missing or inactive account is treated as a wrong PIN; any other database error is
    // returned as it is.
    if (!found && !found.error().isNoRows()) return fail(found.error());
    if (!found || !checkPIN(found->second, in.pin)) {
      // Failures count even for ids with no account. The audit row is written only when the
      // account exists.
      limiter->failed(in.id);
      if (found) audit(q, in.id, "login_failed", "");
      return fail(userErr(401, "الرمز السري غير صحيح"));
    }
    auto user = std::make_shared<const User>(std::move(found->first));
    app.setUser(user);
    audit(q, user->id, "login", "");
    return json{{"user", user->toJson()}};
  });

  r.openPost("/api/logout", [&app](const Req&) -> Result<json> {
    // Clears the app's current user.
    app.setUser(nullptr);
    return json{{"ok", true}};
  });
}

}  // namespace vs
