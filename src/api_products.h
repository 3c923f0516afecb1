// The catalog: products with their variants and packs, the category list, search, in-store
// barcodes, photos, and the direct stock changes (adjustments and counts).
//
// What other areas call: saveProduct (the product import saves through it inside its own
// transaction), barcodeTaken, productWithVariants and attachPacks (the integration service shows
// stock rows with their packs), ean13.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace vs {

struct VariantIn {
  int64_t id = 0;  // 0 for a new variant
  std::string label, sku, barcode;
  std::optional<int64_t> buyPrice, price;  // absent: the product's price applies
  std::optional<double> qty;               // opening stock of a new variant
  std::optional<bool> active;              // existing variants only; absent means active
};

struct PackIn {
  int64_t id = 0;  // below 1 for a new pack
  std::string name, barcode;
  double qty = 0;     // units of the product in one pack
  int64_t price = 0;  // price of the whole pack
};

struct ProductIn {
  int64_t id = 0;  // 0 for a new product
  std::string name, nameFr;
  int64_t categoryId = 0;
  std::string category;  // a category name, used only when categoryId is 0
  std::string brand, unit, photo, note;
  int64_t buyPrice = 0, price = 0, wholesalePrice = 0;
  double minStock = 0;
  std::vector<VariantIn> variants;
  std::optional<std::vector<PackIn>> packs;  // absent keeps the packs; a list replaces them
};

void read(JsonIn& in, VariantIn& v);
void read(JsonIn& in, PackIn& p);
void read(JsonIn& in, ProductIn& p);

// Creates or edits a product with its variants and packs, every statement on the caller's
// transaction; returns the product id. On an error the caller rolls back: nothing of the save may
// remain. A user without `costs` neither sets nor changes buy prices.
Result<int64_t> saveProduct(Q q, const User& user, const ProductIn& in);

// True when some variant other than ignoreVariant (active or stopped, of any product), or some
// active pack other than ignorePack, already carries this barcode.
bool barcodeTaken(Q q, std::string_view barcode, int64_t ignoreVariant, int64_t ignorePack);

// One product with all its variants and its active packs, costs hidden for the user; "no rows"
// when the product does not exist.
Result<json> productWithVariants(Q q, const User& user, int64_t productId);

// Sets `packs` on every row (rows carry `productId`), reading each product's active packs once.
void attachPacks(Q q, json& rows);

// Removes buy prices and the figures derived from them from a row, for a user without `costs`.
void hideCosts(const User& user, json& row);

// The in-store EAN-13 barcode of a counter value: "200", nine digits, the check digit.
std::string ean13(int64_t counter);

// True for the names photo upload gives: twenty lower-case hex characters and jpg, png or webp.
bool isPhotoName(std::string_view name);

}  // namespace vs
