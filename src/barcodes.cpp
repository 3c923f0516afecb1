// In-store EAN-13 barcodes for variants that have none, so that labels can be printed and scanned.
#include <fmt/format.h>

#include "api_products.h"
#include "catalog_routes.h"

namespace vs {

std::string ean13(int64_t counter) {
  // 200-299 is GS1's range for numbers used only inside one store.
  std::string code = fmt::format("200{:09d}", counter % 1000000000);
  int sum = 0;
  for (size_t i = 0; i < code.size(); ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return code + static_cast<char>('0' + (10 - sum % 10) % 10);
}

namespace {

struct GenerateIn {
  std::vector<int64_t> variantIds;
};
void read(JsonIn& in, GenerateIn& g) { in("variantIds", g.variantIds); }

// The next unused in-store barcode. Numbers whose barcode is already in use (typed in from a
// real package, say) are consumed and skipped.
Result<std::string> nextFreeBarcode(Q q) {
  for (;;) {
    TRY(q.exec("INSERT INTO counters(name, n) VALUES('ean', 1) ON CONFLICT(name) DO UPDATE SET n = n + 1"));
    std::string code = ean13(scalarInt(q, "SELECT n FROM counters WHERE name = 'ean'"));
    if (!barcodeTaken(q, code, 0, 0)) return code;
  }
}

}  // namespace

void routesBarcodes(App& app, Router& r) {
  r.post("/api/barcodes/generate", "products", [&app](const Req& req, const User&) -> Result<json> {
    GenerateIn in = TRY(decodeBody<GenerateIn>(req));
    return app.tx([&](Q& q) -> Result<json> {
      json out = json::object();
      for (int64_t id : in.variantIds) {
        std::optional<std::string> current;
        TRY(q.each("SELECT coalesce(barcode, '') FROM variants WHERE id = ?", {id}, [&](const Row& r) -> Result<> {
          current = r.text(0);
          return {};
        }));
        // A missing variant receives nothing, and uses up no number.
        if (!current || !current->empty()) continue;
        std::string code = TRY(nextFreeBarcode(q));
        TRY(q.exec("UPDATE variants SET barcode = ? WHERE id = ?", {code, id}));
        out.emplace(std::to_string(id), code);
      }
      return out;
    });
  });
}

}  // namespace vs
