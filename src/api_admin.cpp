// Settings and the accounts list, both behind the `settings` permission.
#include <string>

#include "app.h"
#include "settings.h"
#include "text.h"
#include "users.h"

namespace vs {
namespace {

// The store_logo setting is clipped at kLogoLimit, every other setting at kSettingLimit.
constexpr size_t kSettingLimit = 300;
constexpr size_t kLogoLimit = 400000;

// Only keys named in the public or private settings lists can be written; POST /api/settings skips
// any other key without an error.
bool isWritableSetting(const std::string& key) {
  for (const char* k : kPublicSettings)
    if (key == k) return true;
  for (const char* k : kPrivateSettings)
    if (key == k) return true;
  return false;
}

struct UserIn {
  int64_t id = 0;
  std::string name;
  std::string pin;
  std::map<std::string, bool> perms;
  // Left empty when the body omits "active", so an edit then keeps the account's current state.
  std::optional<bool> active;
};
void read(JsonIn& in, UserIn& u) {
  in("id", u.id);
  in("name", u.name);
  in("pin", u.pin);
  in("perms", u.perms);
  in("active", u.active);
}

// An id of 0 creates a cashier, who must get a PIN; any other id edits that user's name and
// permissions, and also the active flag and PIN when they are sent. The PIN is hashed once, before
// either branch.
Result<json> saveUser(App& app, const Req& req, const User& me) {
  UserIn in = TRY(decodeBody<UserIn>(req));
  std::string name = clip(in.name, 60);
  if (name.empty()) return fail(userErr(400, "اكتب الاسم"));
  // An empty PIN is allowed here: on an edit it keeps the stored hash.
  if (!in.pin.empty() && !isPin(in.pin)) return fail(userErr(400, "الرمز السري من 4 إلى 8 أرقام"));
  std::string perms = permsText(in.perms);
  std::string hash;
  if (!in.pin.empty()) hash = TRY(hashPIN(in.pin));

  if (in.id == 0) {
    if (in.pin.empty()) return fail(userErr(400, "اختر رمزًا سريًا للعامل"));
    return app.tx([&](Q& q) -> Result<json> {
      TRY(q.exec("INSERT INTO users(name, pin_hash, role, perms, created_at) VALUES(?,?, 'cashier', ?, ?)",
                 {name, hash, perms, now()}));
      audit(q, me.id, "user_create", in.name);
      return json();
    });
  }

  TRY(app.tx([&](Q& q) -> Result<json> {
    json target = TRY(row(q, "SELECT role FROM users WHERE id = ?", {in.id}));
    bool owner = target["role"] == "owner";
    // The deactivation check comes first, so an owner account sent with active false gets 400 even
    // when it belongs to someone else.
    if (owner && in.active && !*in.active) return fail(userErr(400, "لا يمكن إيقاف حساب صاحب المتجر"));
    if (owner && in.id != me.id) return fail(userErr(403, "لا يمكن تعديل حساب صاحب متجر آخر"));
    TRY(q.exec("UPDATE users SET name = ?, perms = ? WHERE id = ?", {name, perms, in.id}));
    // The active flag is stored as 1 or 0 and written only when the body carries it.
    if (in.active) TRY(q.exec("UPDATE users SET active = ? WHERE id = ?", {*in.active ? 1 : 0, in.id}));
    if (!hash.empty()) {
      TRY(q.exec("UPDATE users SET pin_hash = ? WHERE id = ?", {hash, in.id}));
      audit(q, me.id, "pin_change", in.name);
    }
    return json();
  }));
  // Changed permissions of the person at the counter apply at once.
  if (in.id == me.id) {
    // Read again after the transaction so the new permissions are seen; if loading fails, the
    // current user becomes null and the pipeline answers 401 until someone signs in.
    Q q = app.db.q();
    auto reloaded = loadUser(q, in.id);
    app.setUser(reloaded ? std::make_shared<const User>(std::move(reloaded->first)) : nullptr);
  }
  return json();
}

}  // namespace

void routesAdmin(App& app, Router& r) {
  r.get("/api/users", "settings", [&app](const Req&, const User&) -> Result<json> {
    Q q = app.db.q();
    // Role descending puts "owner" before "cashier", then names in order.
    json list = TRY(rows(q, "SELECT id, name, role, perms, active, created_at FROM users ORDER BY role DESC, name"));
    // Permissions are stored as text and parsed back into an object for the answer.
    for (auto& u : list) u["perms"] = parsePerms(u["perms"]);
    return list;
  });

  r.post("/api/users", "settings",
         [&app](const Req& req, const User& me) -> Result<json> { return saveUser(app, req, me); });

  r.post("/api/settings", "settings", [&app](const Req& req, const User&) -> Result<json> {
    auto body = TRY(decodeBody<std::map<std::string, std::string>>(req));
    return app.tx([&](Q& q) -> Result<json> {
      // All accepted keys are written inside one transaction.
      for (const auto& [key, value] : body) {
        if (!isWritableSetting(key)) continue;
        TRY(putSetting(q, key, clip(value, key == "store_logo" ? kLogoLimit : kSettingLimit)));
      }
      return json();
    });
  });

  r.get("/api/settings/all", "settings", [&app](const Req&, const User&) -> Result<json> {
    Q q = app.db.q();
    json out = json::object();
    // Every known key is returned, public and private, whether or not it was ever set.
    for (const char* key : kPublicSettings) out[key] = getSetting(q, key);
    for (const char* key : kPrivateSettings) out[key] = getSetting(q, key);
    return out;
  });
}

}  // namespace vs
