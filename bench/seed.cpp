// Builds a large shop for the benchmarks in a data folder: by default 50 000 products, 100 000
// variants and 25 000 packs (see shop_seed.h).
//
//   bench_seed DATA_DIR [PRODUCTS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shop_seed.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_seed DATA_DIR [PRODUCTS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int products = argc > 2 ? std::atoi(argv[2]) : 50000;
  auto made = vs::newApp(dir, dir + "/out");
  if (!made) {
    std::fprintf(stderr, "open %s: %s\n", dir.c_str(), made.error().text().c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  if (auto seeded = vs::bench::seedShop(**made, products); !seeded) {
    std::fprintf(stderr, "seed: %s\n", seeded.error().text().c_str());
    return 1;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seeded %d products (%d variants) in %.1f s into %s/stock.db\n", products, products * 2, seconds,
              dir.c_str());
  return 0;
}
