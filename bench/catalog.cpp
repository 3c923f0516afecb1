// Latency of the catalog reads that run on every keystroke, over the real HTTP API and, for
// comparison, the same statements run directly on SQLite (a second, read-only connection that reads
// every column of every row). The difference is what the program adds: routing, the pipeline,
// JSON, packs and cost hiding.
//
//   bench_catalog [DATA_DIR [ITERATIONS]]
//
// Without a data folder it seeds a shop of 50 000 products in a temporary folder first (about a
// quarter of a minute) and removes it afterwards; bench_seed prepares a folder to reuse.
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "api_products.h"
#include "catalog_sql.h"
#include "crypto.h"
#include "server.h"
#include "shop_seed.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sql = vs::catalog_sql;

struct Figures {
  double p50 = 0, p95 = 0;
};

Figures measure(int iterations, const std::function<void(int)>& run) {
  for (int i = 0; i < std::min(iterations, 20); ++i) run(i);  // warm the page cache and statement caches
  std::vector<double> ms;
  for (int i = 0; i < iterations; ++i) {
    auto t = Clock::now();
    run(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// The statements as the handlers run them, on a connection of their own; results are read whole.
class Raw {
 public:
  explicit Raw(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
  ~Raw() {
    for (auto& [text, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  // Runs the statement and returns one column of every row as integers (ids, where wanted).
  std::vector<int64_t> run(const std::string& text, const std::vector<std::string>& args, int col = 0) {
    sqlite3_stmt*& st = cache_[text];
    if (!st) sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr);
    for (size_t i = 0; i < args.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<int64_t> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
      out.push_back(sqlite3_column_int64(st, col));
    }
    sqlite3_reset(st);
    return out;
  }
  // The search as the handler does it: exact variant, exact pack, then the loose search; then
  // each hit product's packs. Column 1 of a hit and of a pack is the product id.
  void search(const std::string& q) {
    constexpr int kProduct = 1;
    auto products = run(sql::kHitByBarcode, {q}, kProduct);
    if (products.empty()) products = run(sql::kHitBySku, {q}, kProduct);
    if (products.empty()) {
      auto pack = run(std::string(sql::kPackByBarcode), {q}, kProduct);
      if (!pack.empty()) products = run(sql::kFirstVariantOf, {std::to_string(pack[0])}, kProduct);
    }
    if (products.empty()) products = run(sql::kLooseSearch, {"%" + q + "%", q + "%"}, kProduct);
    for (int64_t p : std::set<int64_t>(products.begin(), products.end()))
      run(std::string(sql::kPacksOf), {std::to_string(p)});
  }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> cache_;
};

std::vector<std::string> sample(vs::Q q, const std::string& text) {
  std::vector<std::string> out;
  (void)q.each(text, {}, [&](const vs::Row& r) -> vs::Result<> {
    out.push_back(r.text(0));
    return {};
  });
  return out;
}

}  // namespace

// A temporary folder holding a freshly seeded shop; removed with the object.
class SeededFolder {
 public:
  SeededFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkorastock-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~SeededFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

int main(int argc, char** argv) {
  std::optional<SeededFolder> temporary;
  if (argc < 2) temporary.emplace();
  const std::string dir = temporary ? temporary->path : argv[1];
  const int iterations = argc > 2 ? std::atoi(argv[2]) : 300;
  auto made = vs::newApp(dir, dir + "/out");
  if (!made) {
    std::fprintf(stderr, "open: %s\n", made.error().text().c_str());
    return 1;
  }
  if (temporary) {
    std::printf("seeding a shop of 50000 products in %s\n", dir.c_str());
    if (auto seeded = vs::bench::seedShop(**made, 50000); !seeded) {
      std::fprintf(stderr, "seed: %s\n", seeded.error().text().c_str());
      return 1;
    }
  }
  vs::App& app = **made;
  app.token = vs::newSecret(32).value();
  app.setUser(std::make_shared<const vs::User>(vs::User{1, "bench", "owner", {}}));
  vs::HttpServer server(app);
  int port = server.listen().value();
  server.start();
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  const httplib::Headers headers = {{"Cookie", "velkorastock_session=" + app.token}};
  auto api = [&](const std::string& path) {
    auto r = client.Get(path, headers);
    if (!r || r->status != 200) std::fprintf(stderr, "GET %s failed\n", path.c_str());
  };
  auto query = [](const std::string& v) { return httplib::detail::encode_query_param(v); };

  vs::Q q = app.db.q();
  std::printf("catalog: %lld products, %lld variants, %lld packs\n",
              static_cast<long long>(vs::scalarInt(q, "SELECT count(*) FROM products")),
              static_cast<long long>(vs::scalarInt(q, "SELECT count(*) FROM variants")),
              static_cast<long long>(vs::scalarInt(q, "SELECT count(*) FROM packs")));
  const auto barcodes = sample(q, "SELECT barcode FROM variants WHERE barcode IS NOT NULL ORDER BY random() LIMIT 200");
  const auto packCodes = sample(q, "SELECT barcode FROM packs WHERE barcode IS NOT NULL ORDER BY random() LIMIT 200");
  const std::vector<std::string> fragments = {"حلي", "قهوة", "Cev", "sav", "زيت 12", "شوكو", "lait", "عسل"};
  Raw raw(dir + "/stock.db");

  struct Case {
    const char* what;
    std::function<void(int)> viaApi, direct;
    int iterations;
  };
  const auto list = sql::productList("", "", "");
  const auto listLow = sql::productList("", "", "low");
  const std::vector<Case> cases = {
      {"search: variant barcode", [&](int i) { api("/api/search?q=" + barcodes[i % barcodes.size()]); },
       [&](int i) { raw.search(barcodes[i % barcodes.size()]); }, iterations},
      {"search: pack barcode", [&](int i) { api("/api/search?q=" + packCodes[i % packCodes.size()]); },
       [&](int i) { raw.search(packCodes[i % packCodes.size()]); }, iterations},
      {"search: name fragment", [&](int i) { api("/api/search?q=" + query(fragments[i % fragments.size()])); },
       [&](int i) { raw.search(fragments[i % fragments.size()]); }, iterations / 3},
      {"product list", [&](int) { api("/api/products"); }, [&](int) { raw.run(list.sql, list.args); }, iterations / 10},
      {"product list, low stock", [&](int) { api("/api/products?filter=low"); },
       [&](int) { raw.run(listLow.sql, listLow.args); }, iterations / 10},
      {"product list, name fragment",
       [&](int i) { api("/api/products?q=" + query(fragments[i % fragments.size()])); },
       [&](int i) {
         auto st = sql::productList(fragments[i % fragments.size()], "", "");
         raw.run(st.sql, st.args);
       },
       iterations / 10},
  };
  std::printf("%-30s %10s %10s %10s %10s %10s\n", "milliseconds", "API p50", "API p95", "SQL p50", "SQL p95",
              "overhead");
  for (const auto& c : cases) {
    Figures a = measure(c.iterations, c.viaApi), d = measure(c.iterations, c.direct);
    std::printf("%-30s %10.2f %10.2f %10.2f %10.2f %10.2f\n", c.what, a.p50, a.p95, d.p50, d.p95, a.p50 - d.p50);
  }
  Figures sku = measure(iterations / 3, [&](int i) { raw.run(sql::kHitBySku, {fragments[i % fragments.size()]}); });
  std::printf("%-30s %10s %10s %10.2f %10.2f\n", "of which SKU lookup (no index)", "", "", sku.p50, sku.p95);
  server.stop();
  return 0;
}
