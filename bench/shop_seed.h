// A large seeded shop for the benchmarks: products with two variants each, every variant with a
// barcode, a SKU and opening stock, a pack with its own barcode on every other product, written
// through saveProduct (the path of the products screen and the import), a thousand to a transaction.
#pragma once

#include "app.h"

namespace vs::bench {

Result<> seedShop(App& app, int products);

}  // namespace vs::bench
