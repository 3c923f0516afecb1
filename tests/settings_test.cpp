// The shop's settings: what is stored, how it is cut, and who sees which keys.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace vs {
namespace {

using test::ApiTest;

// Each settings test starts with the shop already set up and its owner signed in, so the owner's
// permissions apply to every request.
class SettingsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    setupOwner();
  }
};

TEST_F(SettingsTest, AfterSetupListsTheSetupValuesAndBlanks) {
  json all = get("/api/settings/all").body;
  // After setup the full settings map has 20 keys; only the eight listed below hold values, and
  // every other key must come back as an empty string.
  ASSERT_EQ(all.size(), 20u);
  const std::map<std::string, std::string> setupValues = {
      {"store_name", "متجر الأمل"}, {"store_phone", "0555123456"}, {"store_address", "الجزائر"},
      {"receipt_width", "80"},       {"receipt_footer", "شكرًا لزيارتكم"}, {"doc_lang", "ar"},
      {"tva_rate", "19"},            {"low_stock_alert", "1"}};
  for (auto it = all.begin(); it != all.end(); ++it) {
    auto want = setupValues.find(it.key());
    // A key missing from setupValues is expected to be "", so any new key with a non-empty default
    // fails here and prints its name.
    EXPECT_EQ(*it, want == setupValues.end() ? "" : want->second) << it.key();
  }
}

TEST_F(SettingsTest, SavesTrimmedAndCutValuesAndIgnoresUnknownKeys) {
  std::string arabic301;
  for (int i = 0; i < 301; ++i) arabic301 += "ع";
  ASSERT_EQ(post("/api/settings", {{"store_name", "  دكان  "},
                                   {"nobody_knows", "x"},
                                   {"receipt_footer", arabic301},
                                   {"store_logo", std::string(400001, 'a')},
                                   {"pages_sync", "1"},
                                   {"doc_lang", ""}})
                .status,
            200);
  json all = get("/api/settings/all").body;
  EXPECT_EQ(all["store_name"], "دكان");
  EXPECT_EQ(all["receipt_footer"].get<std::string>(), arabic301.substr(0, 300 * 2));
  // The logo is cut at 400000 bytes, one byte under the 400001 sent.
  EXPECT_EQ(all["store_logo"].get<std::string>().size(), 400000u);
  // An empty doc_lang is stored as empty and does not fall back to setup's "ar".
  EXPECT_EQ(all["doc_lang"], "");
  EXPECT_FALSE(all.contains("nobody_knows"));
  EXPECT_EQ(scalarInt(app->db.q(), "SELECT count(*) FROM settings WHERE key = 'nobody_knows'"), 0);

  json store = get("/api/state").body["store"];
  EXPECT_EQ(store["store_name"], "دكان");
  // These keys can be saved, but the store block in the state leaves them out.
  for (const char* priv : {"backup_folder", "integration_enabled", "pages_sync"}) EXPECT_FALSE(store.contains(priv));
}

TEST_F(SettingsTest, NonTextValueRefusesTheWholeBody) {
  // Sending tva_rate as a number refuses the whole body, so the valid store_name in the same
  // request is not saved either.
  auto r = post("/api/settings", {{"store_name", "جديد"}, {"tva_rate", 19}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, (json{{"error", "طلب غير صالح"}}));
  EXPECT_EQ(get("/api/settings/all").body["store_name"], "متجر الأمل");
}

TEST_F(SettingsTest, NeedsTheSettingsPermission) {
  // A worker holding only sell gets 403 for both reading and saving settings.
  signInAsWorker({{"sell", true}});
  EXPECT_EQ(post("/api/settings", {{"store_name", "x"}}).status, 403);
  EXPECT_EQ(get("/api/settings/all").status, 403);
}

}  // namespace
}  // namespace vs
