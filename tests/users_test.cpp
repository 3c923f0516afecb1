// Accounts, PINs, setup, sign-in with its lock-out, and the state every page reads first.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "users.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;

// The one refusal body setup returns for any bad store, owner or PIN.
const json kSetupRefused = {{"error", "اكتب اسم المتجر واسمك ورمزًا سريًا من 4 إلى 8 أرقام"}};

TEST(Pin, HashHasSaltAndDigestAndChecksOnlyTheRightPin) {
  std::string h = hashPIN("0042").value();
  // Trace: a 16-character salt, then '$', then a 64-character digest, for 81 characters in all.
  ASSERT_EQ(h.size(), 16u + 1 + 64);
  EXPECT_EQ(h[16], '$');
  EXPECT_NE(h, hashPIN("0042").value()) << "a new salt each time";
  EXPECT_TRUE(checkPIN(h, "0042"));
  EXPECT_FALSE(checkPIN(h, "042"));
  // A stored hash with no '$' or with a shortened digest never matches, even with the right PIN.
  EXPECT_FALSE(checkPIN("no-dollar", "0042"));
  EXPECT_FALSE(checkPIN(h.substr(0, h.size() - 1), "0042"));
}

TEST(LoginLimiterWindow, FiveFailuresLockUntilTheOldestAgesOut) {
  auto t = LoginLimiter::Clock::now();
  // The clock is the lambda reading t, so the test moves time by changing t.
  LoginLimiter limiter([&] { return t; });
  auto first = t;
  // Five failures 10 seconds apart, at first, first+10s, up to first+40s.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(limiter.allowed(1));
    limiter.failed(1);
    t += std::chrono::seconds(10);
  }
  EXPECT_FALSE(limiter.allowed(1));
  EXPECT_TRUE(limiter.allowed(2)) << "per account";
  // Just past five minutes after the first failure, only four failures remain in the window, so
  // account 1 is allowed again; one more failure brings it back to five and locks it.
  t = first + std::chrono::minutes(5) + std::chrono::seconds(1);
  EXPECT_TRUE(limiter.allowed(1)) << "the first failure aged out";
  limiter.failed(1);
  EXPECT_FALSE(limiter.allowed(1)) << "one failure at a time as each ages out";
}

class UsersTest : public ApiTest {};

TEST_F(UsersTest, FreshStateHasEveryMember) {
  Reply r = get("/api/state");
  ASSERT_EQ(r.status, 200);
  for (const char* m : {"version", "setup", "users", "user", "update", "store", "perms", "session"})
    EXPECT_TRUE(r.body.contains(m)) << m;
  EXPECT_EQ(r.body["version"], "1.0.0");
  EXPECT_EQ(r.body["setup"], false);
  EXPECT_EQ(r.body["users"], json::array());
  EXPECT_TRUE(r.body["user"].is_null());
  // The store block has 17 keys: the 20 settings minus the three kept out of the state.
  EXPECT_EQ(r.body["store"].size(), 17u);
  EXPECT_EQ(r.body["perms"], (json{"sell", "returns", "discount", "orders", "customers", "products", "stock",
                                   "purchases", "expenses", "reports", "costs", "settings"}));
}

TEST_F(UsersTest, SetupRefusesBadInputAndLeavesNothing) {
  // Refused cases: a store of only spaces, an empty owner, PINs of 3 or 9 digits, a letter, a
  // leading space that is not trimmed, and Arabic-Indic digits.
  const json cases[] = {
      {{"store", "  "}, {"owner", "كريم"}, {"pin", "1234"}},
      {{"store", "متجر"}, {"owner", ""}, {"pin", "1234"}},
      {{"store", "متجر"}, {"owner", "كريم"}, {"pin", "123"}},
      {{"store", "متجر"}, {"owner", "كريم"}, {"pin", "123456789"}},
      {{"store", "متجر"}, {"owner", "كريم"}, {"pin", "12a4"}},
      {{"store", "متجر"}, {"owner", "كريم"}, {"pin", " 1234"}},
      {{"store", "متجر"}, {"owner", "كريم"}, {"pin", "١٢٣٤"}},
  };
  for (const auto& body : cases) EXPECT_EQ(post("/api/setup", body).body, kSetupRefused) << body;
  // A non-text store is a malformed body (400), not the setup refusal message.
  EXPECT_EQ(post("/api/setup", {{"store", 5}}).status, 400);
  EXPECT_EQ(get("/api/state").body["setup"], false);
}

TEST_F(UsersTest, SetupStoresTheShopSignsTheOwnerInAndHappensOnce) {
  Reply r = post("/api/setup", {{"Store", "  متجر الأمل  "}, {"OWNER", "كريم"}, {"pin", "00001234"},
                                {"phone", "0555"}, {"wilaya", "حي 5، الجزائر"}});
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["user"], (json{{"id", 1}, {"name", "كريم"}, {"role", "owner"}, {"perms", json::object()}}));
  json state = get("/api/state").body;
  EXPECT_EQ(state["setup"], true);
  EXPECT_EQ(state["user"]["id"], 1);
  EXPECT_EQ(state["store"]["store_name"], "متجر الأمل");
  EXPECT_EQ(state["store"]["store_address"], "حي 5، الجزائر");
  EXPECT_EQ(state["store"]["receipt_footer"], "شكرًا لزيارتكم");
  // Setup also creates one category.
  EXPECT_EQ(scalarText(app->db.q(), "SELECT name FROM categories"), "عام");
  EXPECT_EQ(scalarText(app->db.q(), "SELECT detail FROM audit WHERE action = 'setup'"), "  متجر الأمل  ");

  EXPECT_EQ(post("/api/setup", {{"store", "x"}, {"owner", "y"}, {"pin", "1234"}}).body,
            (json{{"error", "البرنامج مُعدّ مسبقًا"}}));
  // Stopped accounts still count as set up for this rule, though the state says otherwise.
  ASSERT_TRUE(app->db.q().exec("UPDATE users SET active = 0"));
  EXPECT_EQ(get("/api/state").body["setup"], false);
  // The setup rule counts stopped accounts, so a second setup gets 409 even though the state
  // counts only active accounts.
  EXPECT_EQ(post("/api/setup", {{"store", "x"}, {"owner", "y"}, {"pin", "1234"}}).status, 409);
}

TEST_F(UsersTest, SignInSignOutAndWrongPins) {
  int64_t owner = setupOwner("1234");
  int64_t worker = addWorker("سمير", "5678", {{"sell", true}});
  post("/api/logout");
  EXPECT_TRUE(get("/api/state").body["user"].is_null());
  // After logout the state still answers with a null user, while the user list needs a session
  // (401).
  EXPECT_EQ(get("/api/users").status, 401);

  EXPECT_EQ(post("/api/login", {{"id", worker}, {"pin", "0000"}}).body, (json{{"error", "الرمز السري غير صحيح"}}));
  // An unknown id is 401, and an id sent as text is a malformed body (400).
  EXPECT_EQ(post("/api/login", {{"id", 999}, {"pin", "1234"}}).status, 401);
  EXPECT_EQ(post("/api/login", {{"id", "1"}, {"pin", "1234"}}).status, 400);
  Reply ok = post("/api/login", {{"id", worker}, {"pin", "5678"}});
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body["user"]["perms"], (json{{"sell", true}}));
  EXPECT_EQ(get("/api/state").body["user"]["name"], "سمير");
  EXPECT_EQ(get("/api/users").status, 403);

  Q q = app->db.q();
  EXPECT_EQ(scalarInt(q, "SELECT count(*) FROM audit WHERE action = 'login_failed' AND user_id = ?", {worker}), 1);
  // The one wrong PIN and the one right PIN are each audited under the worker.
  EXPECT_EQ(scalarInt(q, "SELECT count(*) FROM audit WHERE action = 'login' AND user_id = ?", {worker}), 1);
  (void)owner;
}

TEST_F(UsersTest, StoppedAccountCannotSignInAndLeavesNoAudit) {
  setupOwner();
  int64_t worker = addWorker("سمير", "5678", {});
  ASSERT_EQ(post("/api/users", {{"id", worker}, {"name", "سمير"}, {"active", false}}).status, 200);
  EXPECT_EQ(post("/api/login", {{"id", worker}, {"pin", "5678"}}).status, 401);
  EXPECT_EQ(post("/api/login", {{"id", worker}, {"pin", "0000"}}).status, 401);
  // Neither the right nor a wrong PIN on a stopped account writes any login audit.
  EXPECT_EQ(scalarInt(app->db.q(), "SELECT count(*) FROM audit WHERE user_id = ? AND action LIKE 'login%'", {worker}), 0);
  json users = get("/api/state").body["users"];
  // The state lists only the owner here, leaving out the stopped worker.
  EXPECT_EQ(users.size(), 1u);
}

TEST_F(UsersTest, SixthAttemptAfterFiveFailuresIsRefusedEvenWithTheRightPin) {
  int64_t owner = setupOwner("1234");
  // Five wrong PINs get 401 each, and the sixth attempt gets 429 even with the right PIN.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(post("/api/login", {{"id", owner}, {"pin", "9999"}}).status, 401);
  Reply r = post("/api/login", {{"id", owner}, {"pin", "1234"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body, (json{{"error", "محاولات كثيرة خاطئة. انتظر 5 دقائق."}}));
}

TEST_F(UsersTest, AccountEditsFollowTheOwnerRules) {
  int64_t owner = setupOwner("1234");
  int64_t boss = addWorker("مدير", "2222", {{"settings", true}});
  int64_t other = addWorker("سمير", "5678", {{"sell", true}});

  // The owner's account can never be stopped, not even by the owner.
  EXPECT_EQ(post("/api/users", {{"id", owner}, {"name", "كريم"}, {"active", false}}).body,
            (json{{"error", "لا يمكن إيقاف حساب صاحب المتجر"}}));

  signIn(boss, "2222");
  // A worker holding settings still cannot edit the owner's account.
  EXPECT_EQ(post("/api/users", {{"id", owner}, {"name", "x"}}).body, (json{{"error", "لا يمكن تعديل حساب صاحب متجر آخر"}}));
  // Own permissions apply at once; names outside the list are dropped.
  ASSERT_EQ(post("/api/users", {{"id", boss}, {"name", "مدير"}, {"perms", {{"settings", true}, {"stock", true},
                                                                          {"admin", true}, {"sell", false}}}})
                .status,
            200);
  // Trace: admin is not a known permission and sell is false, so both are dropped, and only
  // settings and stock are stored as JSON text.
  EXPECT_EQ(get("/api/state").body["user"]["perms"], (json{{"settings", true}, {"stock", true}}));
  EXPECT_EQ(scalarText(app->db.q(), "SELECT perms FROM users WHERE id = ?", {boss}),
            R"({"settings":true,"stock":true})");

  // An empty PIN keeps the old one; a new PIN is audited.
  ASSERT_EQ(post("/api/users", {{"id", other}, {"name", "سمير"}, {"pin", ""}}).status, 200);
  ASSERT_EQ(post("/api/users", {{"id", boss}, {"name", "مدير"}, {"pin", "3333"}, {"perms", {{"settings", true}}}}).status,
            200);
  // Only the boss's new PIN is audited; the empty PIN sent for other writes no pin_change.
  EXPECT_EQ(scalarInt(app->db.q(), "SELECT count(*) FROM audit WHERE action = 'pin_change'"), 1);
  signIn(other, "5678");
  // After the change the boss's old PIN is refused.
  EXPECT_EQ(post("/api/login", {{"id", boss}, {"pin", "2222"}}).status, 401);
  signIn(boss, "3333");
}

TEST_F(UsersTest, AccountRefusals) {
  setupOwner();
  const std::pair<json, json> cases[] = {
      {{{"id", 0}, {"name", "  "}, {"pin", "1234"}}, {{"error", "اكتب الاسم"}}},
      {{{"id", 0}, {"name", "سمير"}, {"pin", "12"}}, {{"error", "الرمز السري من 4 إلى 8 أرقام"}}},
      {{{"id", 0}, {"name", "سمير"}}, {{"error", "اختر رمزًا سريًا للعامل"}}},
      {{{"id", 999}, {"name", "سمير"}}, {{"error", "غير موجود"}}},
      {{{"id", 0}, {"name", "سمير"}, {"pin", "1234"}, {"active", "yes"}}, {{"error", "طلب غير صالح"}}},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(post("/api/users", body).body, want) << body;
  // No refused case created an account; only the owner is listed.
  EXPECT_EQ(get("/api/users").body.size(), 1u);
}

TEST_F(UsersTest, ListShowsEveryAccountWithoutPins) {
  setupOwner();
  addWorker("ب", "1111", {{"sell", true}});
  addWorker("أ", "1111", {});
  json list = get("/api/users").body;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["role"], "owner");
  // Here the owner comes first, then "أ" before "ب", which is not the order they were added.
  EXPECT_EQ(list[1]["name"], "أ");
  EXPECT_EQ(list[2]["perms"], (json{{"sell", true}}));
  for (const auto& u : list) {
    EXPECT_FALSE(u.contains("pinHash"));
    // active comes back as the number 1, not as a boolean.
    EXPECT_EQ(u["active"], 1);
    EXPECT_TRUE(u.contains("createdAt"));
  }
}

}  // namespace
}  // namespace vs
