/*
 * Fills the App's database with a synthetic shop of `products` products, each built as a ProductIn
 * and saved through saveProduct inside transactions of up to a thousand products. One Mersenne
 * Twister with a fixed seed drives every random pick, so the same count gives the same catalog on
 * every run. Names join two picked words with the product index, and SKUs and barcodes come from
 * the index and the variant number, so they differ from product to product for indexes below a
 * billion.
 */
#include "shop_seed.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "api_products.h"

namespace vs::bench {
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

Result<> seedShop(App& app, int products) {
  const User owner{1, "bench", "owner", {}};
  // The fixed seed makes the generated catalog repeatable between runs.
  std::mt19937 rng(42);
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };

  // Each batch of kBatch products is one app.tx call; seeding stops at the first batch that fails
  // and returns its error.
  constexpr int kBatch = 1000;
  for (int first = 0; first < products; first += kBatch) {
    auto saved = app.tx([&](Q& q) -> Result<> {
      for (int i = first; i < std::min(first + kBatch, products); ++i) {
        ProductIn p;
        p.name = fmt::format("{} {} {}", pick(kWords), pick(kWords), i);
        p.brand = pick(kBrands);
        p.category = pick(kCategories);
        // Buy price falls in 50..5049, the sale price is 10..509 above it and the wholesale price
        // 5 below that, so wholesale always stays above buy; e.g. buy 150 and an extra of 40 give
        // price 200 and wholesale 195.
        p.buyPrice = 50 + static_cast<int64_t>(rng() % 5000);
        p.price = p.buyPrice + 10 + static_cast<int64_t>(rng() % 500);
        p.wholesalePrice = p.price - 5;
        p.minStock = rng() % 10;
        for (int v = 0; v < 2; ++v) {
          VariantIn in;
          in.label = pick(kSizes);
          in.sku = fmt::format("SKU-{:06d}-{}", i, v);
          // "613", the index padded to nine digits, then the variant digit: product 7, variant 1
          // gives 6130000000071, thirteen digits.
          in.barcode = fmt::format("613{:09d}{}", i, v);
          // Opening stock falls in -5..34, so some variants start below zero.
          in.qty = static_cast<double>(rng() % 40) - 5;
          p.variants.push_back(in);
        }
        // Every even-indexed product gets one new pack (id 0) of 6 units priced 20 below six
        // singles, with its own "623" barcode.
        if (i % 2 == 0) p.packs = std::vector<PackIn>{{0, "", fmt::format("623{:09d}0", i), 6, p.price * 6 - 20}};
        TRY(saveProduct(q, owner, p));
      }
      return {};
    });
    if (!saved) return fail(saved.error());
  }
  return {};
}

}  // namespace vs::bench
