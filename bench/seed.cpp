// Builds a large shop for the benchmarks: by default 50 000 products with two variants each
// (100 000 variants), every variant with a barcode, a SKU and opening stock, and a pack with its
// own barcode on every other product. Products are written through saveProduct, the same path as
// the products screen and the import, a thousand to a transaction.
//
//   bench_seed DATA_DIR [PRODUCTS]
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "api_products.h"

namespace {

const char* kWords[] = {
    "حليب",  "سكر",   "قهوة",  "شاي",   "زيت",   "أرز",   "معكرونة", "طماطم", "عدس",  "فول",   "صابون", "شامبو",
    "منظف",  "مناديل", "بسكويت", "شوكولاتة", "عصير", "ماء",   "جبن",    "زبدة",  "مربى",  "عسل",   "دقيق",  "سميد",
    "ملح",   "فلفل",  "كمون",  "قرفة",  "خل",    "مايونيز", "تونة",  "سردين", "حمص",  "لوبيا", "كسكس", "بن",
    "lait",  "sucre", "cafe",  "the",   "huile", "riz",   "pates",   "savon", "jus",   "eau",   "fromage", "beurre",
    "biscuit", "chocolat", "farine", "semoule", "sel", "poivre", "thon", "sardine", "couscous", "miel"};
const char* kSizes[] = {"صغير", "كبير", "250g", "500g", "1kg", "1L", "2L", "S", "M", "L", "XL", "أحمر", "أزرق"};
const char* kBrands[] = {"Cevital", "Ifri", "Soummam", "Hamoud", "Bimo", "Amor Benamor", "Safina", "Elio", "Candia", "Danone"};
const char* kCategories[] = {"مواد غذائية", "مشروبات", "منظفات", "حلويات", "ألبان", "توابل", "معلبات", "عناية"};

}  // namespace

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
  vs::App& app = **made;
  const vs::User owner{1, "bench", "owner", {}};
  std::mt19937 rng(42);
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };

  auto start = std::chrono::steady_clock::now();
  constexpr int kBatch = 1000;
  for (int first = 0; first < products; first += kBatch) {
    auto saved = app.tx([&](vs::Q& q) -> vs::Result<> {
      for (int i = first; i < std::min(first + kBatch, products); ++i) {
        vs::ProductIn p;
        p.name = fmt::format("{} {} {}", pick(kWords), pick(kWords), i);
        p.brand = pick(kBrands);
        p.category = pick(kCategories);
        p.buyPrice = 50 + static_cast<int64_t>(rng() % 5000);
        p.price = p.buyPrice + 10 + static_cast<int64_t>(rng() % 500);
        p.wholesalePrice = p.price - 5;
        p.minStock = rng() % 10;
        for (int v = 0; v < 2; ++v) {
          vs::VariantIn in;
          in.label = pick(kSizes);
          in.sku = fmt::format("SKU-{:06d}-{}", i, v);
          in.barcode = fmt::format("613{:09d}{}", i, v);
          in.qty = static_cast<double>(rng() % 40) - 5;
          p.variants.push_back(in);
        }
        if (i % 2 == 0) p.packs = std::vector<vs::PackIn>{{0, "", fmt::format("623{:09d}0", i), 6, p.price * 6 - 20}};
        TRY(vs::saveProduct(q, owner, p));
      }
      return {};
    });
    if (!saved) {
      std::fprintf(stderr, "seed: %s\n", saved.error().text().c_str());
      return 1;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seeded %d products (%d variants) in %.1f s into %s/stock.db\n", products, products * 2, seconds,
              dir.c_str());
  return 0;
}
