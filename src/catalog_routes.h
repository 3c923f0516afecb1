// The catalog's routes, registered by role; routesProducts (api_products.cpp) calls them in order.
#pragma once

#include "app.h"

namespace vs {

void routesPhotos(App& app, Router& r);
void routesCatalogQueries(App& app, Router& r);
void routesProductSaving(App& app, Router& r);
void routesStockMoves(App& app, Router& r);
void routesBarcodes(App& app, Router& r);

}  // namespace vs
