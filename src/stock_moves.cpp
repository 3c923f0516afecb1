// Direct stock changes by a user with `stock`: one adjustment with a reason, an inventory count of
// many variants, and the movement history. Every change goes through `move`, so it is recorded.
#include <fmt/format.h>

#include <cmath>

#include "api_products.h"
#include "catalog_routes.h"
#include "text.h"

namespace vs {
namespace {

struct AdjustIn {
  int64_t variantId = 0;
  std::optional<double> delta, newQty;
  std::string reason, note;
};
void read(JsonIn& in, AdjustIn& a) {
  in("variantId", a.variantId);
  in("delta", a.delta);
  in("newQty", a.newQty);
  in("reason", a.reason);
  in("note", a.note);
}

struct CountItemIn {
  int64_t variantId = 0;
  double counted = 0;
};
void read(JsonIn& in, CountItemIn& c) {
  in("variantId", c.variantId);
  in("counted", c.counted);
}

struct CountIn {
  std::vector<CountItemIn> items;
  std::string note;
};
void read(JsonIn& in, CountIn& c) {
  in("items", c.items);
  in("note", c.note);
}

constexpr size_t kNoteLimit = 300;

bool isAdjustReason(std::string_view r) { return r == "in" || r == "adjust" || r == "loss" || r == "damage" || r == "gift"; }
bool takesOut(std::string_view r) { return r == "loss" || r == "damage" || r == "gift"; }

// newQty takes precedence over delta. For example, stock 7 with newQty 5 gives a change of -2. A
// missing variant reads as stock 0 and is left for move to report.
Result<json> adjust(App& app, const User& me, const AdjustIn& in) {
  if (!isAdjustReason(in.reason)) return fail(userErr(400, "اختر سبب التعديل"));
  std::string note = clip(in.note, kNoteLimit);
  return app.tx([&](Q& q) -> Result<json> {
    json current = TRY(rows(q, "SELECT qty FROM variants WHERE id = ?", {in.variantId}));
    double qty = current.empty() ? 0 : current[0]["qty"].get<double>();
    double change = round3(in.newQty ? *in.newQty - qty : in.delta.value_or(0));
    // Loss, damage and gift always take stock out, whatever sign was sent: a delta of +3 for
    // "loss" becomes -3.
    if (takesOut(in.reason)) change = -std::abs(change);
    // Rounding first means a change below 0.0005 counts as no change and is refused.
    if (change == 0) return fail(userErr(400, "لا يوجد تغيير في الكمية"));
    audit(q, me.id, "stock_" + in.reason, fmt::format("variant {}: {:+}", in.variantId, change));
    // Empty reference type and id 0: an adjustment belongs to no document.
    TRY(move(q, in.variantId, in.reason, "", 0, change, me.id, note));
    return json();
  });
}

Result<json> count(App& app, const User& me, const CountIn& in) {
  std::string note = clip(in.note, kNoteLimit);
  return app.tx([&](Q& q) -> Result<json> {
    // Used as the reference id of every movement in this count, which groups its lines together.
    int64_t at = now();  // shared by every line of this count: its reference
    int64_t changed = 0, value = 0;
    for (const CountItemIn& item : in.items) {
      // One negative line refuses the whole count, and the transaction returns the failure.
      if (item.counted < 0) return fail(userErr(400, "الكمية المعدودة لا تكون سالبة"));
      // Cost falls back from the variant's buy price to the product's, then to 0; a missing
      // variant fails through row.
      json v = TRY(row(q,
                       "SELECT v.qty, coalesce(v.buy_price, p.buy_price, 0) AS cost FROM variants v "
                       "LEFT JOIN products p ON p.id = v.product_id WHERE v.id = ?",
                       {item.variantId}));
      double diff = round3(item.counted - v["qty"].get<double>());
      if (diff == 0) continue;
      ++changed;
      // Each line is rounded on its own before summing. For example, cost 120 with diff -2.5 adds
      // -300.
      value += roundHalfAway(v["cost"].get<double>() * diff);
      TRY(move(q, item.variantId, "count", "count", at, diff, me.id, note));
    }
    // The audit line always records the value. The answer includes it only for users with the
    // "costs" permission.
    audit(q, me.id, "stock_count", fmt::format("{} lines changed, value {:+} DA", changed, value));
    json out = {{"changed", changed}};
    if (me.can("costs")) out["value"] = value;
    return out;
  });
}

Result<json> movements(App& app, const Req& req) {
  std::string sql =
      "SELECT m.*, p.name, v.label, p.unit, u.name AS user FROM movements m "
      "LEFT JOIN variants v ON v.id = m.variant_id LEFT JOIN products p ON p.id = v.product_id "
      "LEFT JOIN users u ON u.id = m.user_id WHERE 1";
  std::vector<std::string> values;
  const std::pair<const char*, const char*> filters[] = {
      {"variant", " AND m.variant_id = ?"}, {"product", " AND v.product_id = ?"}, {"reason", " AND m.reason = ?"},
      {"from", " AND m.at >= ?"},           {"to", " AND m.at < ?"},
  };
  // Only filters with a non-empty query value are added, and each is bound as a text parameter in
  // the same order as its placeholder.
  for (auto [key, condition] : filters) {
    std::string value = req.query(key);
    if (value.empty()) continue;
    sql += condition;
    values.push_back(std::move(value));
  }
  // Newest movements first, capped at 500 rows.
  sql += " ORDER BY m.id DESC LIMIT 500";
  return rows(app.db.q(), sql, Args(values.begin(), values.end()));
}

}  // namespace

void routesStockMoves(App& app, Router& r) {
  // Each stock route is registered with the permission name "stock".
  r.post("/api/stock/adjust", "stock", [&app](const Req& req, const User& me) -> Result<json> {
    AdjustIn in = TRY(decodeBody<AdjustIn>(req));
    return adjust(app, me, in);
  });
  r.post("/api/stock/count", "stock", [&app](const Req& req, const User& me) -> Result<json> {
    CountIn in = TRY(decodeBody<CountIn>(req));
    return count(app, me, in);
  });
  r.get("/api/movements", "stock", [&app](const Req& req, const User&) -> Result<json> { return movements(app, req); });
}

}  // namespace vs
