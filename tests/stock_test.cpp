// Direct stock changes: adjustments with a reason, inventory counts, and the movement history.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;

// ownerId is kept so each test can match the user_id written on movements.
class StockTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ownerId = setupOwner();
  }
  // A product with one variant per entry of stocks (buy price 150 on the product); returns the variant ids.
  std::vector<int64_t> variants(const std::vector<double>& stocks, const std::string& name = "صابون") {
    json list = json::array();
    // Variant labels are their positions "0", "1" and so on. Each qty is that variant's starting
    // stock, which shows up in the history as an opening movement.
    for (size_t i = 0; i < stocks.size(); ++i) list.push_back({{"label", std::to_string(i)}, {"qty", stocks[i]}});
    json p = createProduct({{"name", name}, {"buyPrice", 150}, {"variants", list}});
    std::vector<int64_t> ids;
    for (const auto& v : p["variants"]) ids.push_back(v["id"].get<int64_t>());
    return ids;
  }
  // Reads the stored quantity straight from the database instead of through the API.
  double stock(int64_t vid) { return scalarReal(app->db.q(), "SELECT qty FROM variants WHERE id = ?", {vid}); }
  // What a refused change must leave untouched.
  json snapshot() {
    // Covers quantities, every movement row and the audit action and detail, so a refused request
    // that wrote any part of its change compares unequal.
    Q q = app->db.q();
    return {rows(q, "SELECT id, qty FROM variants ORDER BY id").value(), rows(q, "SELECT * FROM movements ORDER BY id").value(),
            rows(q, "SELECT action, detail FROM audit ORDER BY id").value()};
  }
  int64_t ownerId = 0;
};

TEST_F(StockTest, AdjustmentsFollowTheirReason) {
  // A null delta or newQty leaves that field out of the body; moved is the signed change expected
  // in both stock and the movement.
  struct Case {
    const char* reason;
    json delta, newQty;
    double moved;
    const char* detail;  // the signed change as the audit writes it
  };
  // Traces: loss removes 3 whether delta is 3 or -3, and damage and gift also end negative. For
  // adjust, newQty 12 from 10 moves +2 and wins over a delta of 4. For in, the sign given is kept
  // and 0.1236 is rounded to 0.124.
  const Case cases[] = {
      {"loss", 3, nullptr, -3, "-3"},          {"loss", -3, nullptr, -3, "-3"},  {"damage", 2.5, nullptr, -2.5, "-2.5"},
      {"gift", -1, nullptr, -1, "-1"},         {"adjust", nullptr, 12, 2, "+2"}, {"adjust", 4, 12, 2, "+2"},
      {"in", 0.1236, nullptr, 0.124, "+0.124"}, {"in", -2, nullptr, -2, "-2"},
  };
  for (const auto& c : cases) {
    // Each case gets a new variant at stock 10, so the latest-movement query below sees only that
    // case's adjustment.
    int64_t vid = variants({10})[0];
    // The note is sent padded with spaces to check that it is stored trimmed.
    json body = {{"variantId", vid}, {"reason", c.reason}, {"note", "  ملاحظة  "}};
    if (!c.delta.is_null()) body["delta"] = c.delta;
    if (!c.newQty.is_null()) body["newQty"] = c.newQty;
    Reply r = post("/api/stock/adjust", body);
    ASSERT_EQ(r.status, 200) << c.reason << r.text;
    EXPECT_EQ(r.body, (json{{"ok", true}}));
    EXPECT_DOUBLE_EQ(stock(vid), 10 + c.moved) << c.reason;
    json m = row(app->db.q(), "SELECT delta, reason, ref_type, ref_id, user_id, note FROM movements WHERE variant_id = ? "
                              "ORDER BY id DESC LIMIT 1", {vid}).value();
    // An adjustment has no reference: refType is empty, refId is 0, and userId is the signed-in
    // owner.
    EXPECT_EQ(m, (json{{"delta", c.moved}, {"reason", c.reason}, {"refType", ""}, {"refId", 0}, {"userId", ownerId},
                       {"note", "ملاحظة"}}));
    json a = row(app->db.q(), "SELECT action, detail FROM audit ORDER BY id DESC LIMIT 1").value();
    EXPECT_EQ(a["action"], std::string("stock_") + c.reason);
    // The audit detail always writes an explicit sign, for example "+2" or "-2.5".
    EXPECT_EQ(a["detail"], "variant " + std::to_string(vid) + ": " + c.detail);
  }
}

TEST_F(StockTest, RefusedAdjustmentsChangeNothing) {
  int64_t vid = variants({10})[0];
  struct Case {
    json body;
    int status;
    std::string error;
  };
  // "sale" and an empty reason are not allowed reasons. newQty equal to the current stock, a delta
  // of 0.0004 that rounds to 0, and no delta at all each count as no change. An unknown variant
  // gives 500 with the generic error, not 404.
  const Case cases[] = {
      {{{"variantId", vid}, {"reason", "sale"}, {"delta", 1}}, 400, "اختر سبب التعديل"},
      {{{"variantId", vid}, {"reason", ""}, {"delta", 1}}, 400, "اختر سبب التعديل"},
      {{{"variantId", vid}, {"reason", "adjust"}, {"newQty", 10}}, 400, "لا يوجد تغيير في الكمية"},
      {{{"variantId", vid}, {"reason", "in"}, {"delta", 0.0004}}, 400, "لا يوجد تغيير في الكمية"},
      {{{"variantId", vid}, {"reason", "in"}}, 400, "لا يوجد تغيير في الكمية"},
      {{{"variantId", 999}, {"reason", "in"}, {"delta", 1}}, 500, "حدث خطأ غير متوقع. أعد المحاولة."},
  };
  // One snapshot is taken before all cases, so every refusal is checked against the untouched
  // starting state.
  json before = snapshot();
  for (const auto& c : cases) {
    Reply r = post("/api/stock/adjust", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body["error"], c.error) << c.body;
    EXPECT_EQ(snapshot(), before) << c.body;
  }
}

TEST_F(StockTest, CountSetsCountedQuantitiesUnderOneReference) {
  auto ids = variants({10, 5, 7});
  Reply r = post("/api/stock/count", {{"note", "جرد الشهر"},
                                      {"items", {{{"variantId", ids[0]}, {"counted", 8}},
                                                 {{"variantId", ids[1]}, {"counted", 5}},
                                                 {{"variantId", ids[2]}, {"counted", 7.5}}}}});
  ASSERT_EQ(r.status, 200) << r.text;
  // Trace at buy price 150: 10→8 is -2×150 = -300, 5→5 is unchanged and not counted, and 7→7.5 is
  // +0.5×150 = 75. That gives 2 changed lines and a value of -225.
  EXPECT_EQ(r.body, (json{{"changed", 2}, {"value", -300 + 75}}));
  EXPECT_DOUBLE_EQ(stock(ids[0]), 8);
  EXPECT_DOUBLE_EQ(stock(ids[1]), 5);
  EXPECT_DOUBLE_EQ(stock(ids[2]), 7.5);
  json moves = rows(app->db.q(), "SELECT variant_id, delta, reason, ref_type, ref_id, note FROM movements WHERE reason = "
                                 "'count' ORDER BY id").value();
  ASSERT_EQ(moves.size(), 2u);
  // All movements from one count share one positive refId, with refType "count" and the request's
  // note.
  EXPECT_EQ(moves[0]["refId"], moves[1]["refId"]);
  EXPECT_GT(moves[0]["refId"].get<int64_t>(), 0);
  EXPECT_EQ(moves[0]["refType"], "count");
  EXPECT_EQ(moves[0]["note"], "جرد الشهر");
  EXPECT_EQ(moves[0]["delta"], -2.0);
  EXPECT_EQ(row(app->db.q(), "SELECT detail FROM audit WHERE action = 'stock_count'").value()["detail"],
            "2 lines changed, value -225 DA");

  // A variant listed twice ends at the last count; the value uses the variant's own buy price.
  ASSERT_TRUE(app->db.q().exec("UPDATE variants SET buy_price = 40 WHERE id = ?", {ids[0]}));
  // Trace at buy price 40: 8→9 is +40, then 9→6 is -3×40 = -120. Each line is measured against the
  // quantity the previous line left, and both lines count as changed.
  r = post("/api/stock/count", {{"items", {{{"variantId", ids[0]}, {"counted", 9}}, {{"variantId", ids[0]}, {"counted", 6}}}}});
  EXPECT_EQ(r.body, (json{{"changed", 2}, {"value", 40 - 120}}));
  EXPECT_DOUBLE_EQ(stock(ids[0]), 6);

  signInAsWorker({{"stock", true}});
  r = post("/api/stock/count", {{"items", {{{"variantId", ids[1]}, {"counted", 1}}}}});
  // A worker without costs still gets the changed count, but no value.
  EXPECT_EQ(r.body, (json{{"changed", 1}}));  // no value without `costs`
}

TEST_F(StockTest, RefusedCountsChangeNothing) {
  auto ids = variants({10, 5});
  struct Case {
    const char* what;
    json items;
    int status;
    std::string error;
  };
  // The bad line comes after a valid one in each list, so an equal snapshot shows the valid
  // earlier line was not kept. A count sent as text "3" is refused as a malformed body.
  const Case cases[] = {
      {"negative last line",
       json::array({{{"variantId", ids[0]}, {"counted", 3}}, {{"variantId", ids[1]}, {"counted", -1}}}),
       400,
       "الكمية المعدودة لا تكون سالبة"},
      {"missing variant", json::array({{{"variantId", ids[0]}, {"counted", 3}}, {{"variantId", 999}, {"counted", 1}}}),
       404, "غير موجود"},
      {"text quantity", json::array({{{"variantId", ids[0]}, {"counted", "3"}}}), 400, "طلب غير صالح"},
  };
  json before = snapshot();
  for (const auto& c : cases) {
    Reply r = post("/api/stock/count", {{"items", c.items}});
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body["error"], c.error) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
  }
}

TEST_F(StockTest, MovementHistoryFiltersAndNamesItsRows) {
  auto soap = variants({10, 4});
  auto oil = variants({2}, "زيت");
  // t0 is the latest opening time, so moving the loss to t0 + 1000 puts it strictly after every
  // opening.
  int64_t t0 = scalarInt(app->db.q(), "SELECT max(at) FROM movements");
  post("/api/stock/adjust", {{"variantId", soap[1]}, {"reason", "loss"}, {"delta", 1}});
  // Stop the second soap variant: its history still shows.
  int64_t soapProduct = scalarInt(app->db.q(), "SELECT product_id FROM variants WHERE id = ?", {soap[0]});
  // soap[1] is stopped after its loss, yet its movements still appear in the history below.
  ASSERT_TRUE(app->db.q().exec("UPDATE variants SET active = 0 WHERE id = ?", {soap[1]}));
  ASSERT_TRUE(app->db.q().exec("UPDATE movements SET at = ? WHERE reason = 'loss'", {t0 + 1000}));

  auto reasons = [&](const std::string& query) {
    std::vector<std::string> out;
    // Each row is reduced to "reason:variantId" so whole ordered lists can be compared.
    for (const auto& m : get("/api/movements" + query).body) out.push_back(m["reason"].get<std::string>() + ":" + m["variantId"].dump());
    return out;
  };
  using V = std::vector<std::string>;
  const std::string s0 = std::to_string(soap[0]), s1 = std::to_string(soap[1]), o0 = std::to_string(oil[0]);
  // Newest first: the loss comes first, then the openings with the most recently created variant
  // first.
  EXPECT_EQ(reasons(""), (V{"loss:" + s1, "opening:" + o0, "opening:" + s1, "opening:" + s0}));
  EXPECT_EQ(reasons("?product=" + std::to_string(soapProduct)), (V{"loss:" + s1, "opening:" + s1, "opening:" + s0}));
  EXPECT_EQ(reasons("?variant=" + s1), (V{"loss:" + s1, "opening:" + s1}));
  EXPECT_EQ(reasons("?reason=opening&variant=" + s1), (V{"opening:" + s1}));
  // from includes its own value: the loss at exactly t0 + 1000 is returned.
  EXPECT_EQ(reasons("?from=" + std::to_string(t0 + 1000)), (V{"loss:" + s1}));
  // to leaves out its own value: only the three openings remain, not the loss at t0 + 1000.
  EXPECT_EQ(reasons("?to=" + std::to_string(t0 + 1000)).size(), 3u);

  json m = get("/api/movements?reason=loss").body[0];
  EXPECT_EQ(m["name"], "صابون");
  EXPECT_EQ(m["label"], "1");
  EXPECT_EQ(m["unit"], "piece");
  EXPECT_EQ(m["user"], "كريم");
  // qtyAfter is the stock after that movement: 4 - 1 = 3.
  EXPECT_DOUBLE_EQ(m["qtyAfter"].get<double>(), 3);
  for (const char* key : {"id", "variantId", "delta", "qtyAfter", "reason", "refType", "refId", "userId", "note", "at"})
    EXPECT_TRUE(m.contains(key)) << key;

  // At most the newest 500.
  ASSERT_TRUE(app->tx([&](Q& q) -> Result<json> {
    // Writes 510 movements directly through move inside one transaction, without going through the
    // route.
    for (int i = 0; i < 510; ++i) TRY(move(q, oil[0], "in", "", 0, 1, 0, ""));
    return json();
  }));
  json all = get("/api/movements").body;
  // The list stops at 500 rows, ordered newest first by id, and the newest of these directly
  // written rows has no user name.
  ASSERT_EQ(all.size(), 500u);
  EXPECT_TRUE(all[0]["user"].is_null());
  EXPECT_GT(all[0]["id"].get<int64_t>(), all[499]["id"].get<int64_t>());
}

}  // namespace
}  // namespace vs
