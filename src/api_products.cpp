#include "api_products.h"

#include "catalog_routes.h"

namespace vs {

void routesProducts(App& app, Router& r) {
  // The photo files come first: a raw route beside the interface's files, outside the pipeline.
  routesPhotos(app, r);
  routesCatalogQueries(app, r);
  routesProductSaving(app, r);
  routesStockMoves(app, r);
  routesBarcodes(app, r);
}

}  // namespace vs
