// Colour negative film stocks, and how a negative was exposed. A stock is
// the orange mask of its unexposed film (the base, per colour), the contrast
// of each of its three dye layers (density per decade of exposure; a real
// stock's three are never quite the same), and the dyes' unwanted absorption
// of the other colours (each colour sees a little of the other two dyes).
// The exposure shifts the scene's light by whole or part stops: a negative a
// stop under holds half the light, so its shadows sink into the base.
//
// VSCAN_STOCK names a stock (default `standard`, today's film); VSCAN_EXPOSURE
// gives the stops (-3..3, default 0). Black-and-white negatives take the
// exposure too; their silver keeps its own contrast (physics.h).
#pragma once

namespace vscan {

struct NegativeStock {
  const char* name;
  double base[3];          // transmission of the unexposed film: red, green, blue
  double gamma[3];         // density per decade of exposure of the cyan, magenta and yellow dye
  double crosstalk[3][3];  // density colour c sees per unit of dye k; the identity is none
};

struct NegativeFilm {
  const NegativeStock* stock;
  double exposure_stops = 0;
};

// The stock of a name (any case), or null.
const NegativeStock* FindStock(const char* name);
// Today's film: base 0.66, 0.30, 0.20, contrast 0.6, no crosstalk.
const NegativeStock& StandardStock();
NegativeFilm StandardNegative();
// The stocks' names, for a message: "standard, contrast, unequal".
const char* StockNames();

// Whether colour c sees the other colours' dyes.
bool Crosstalk(const NegativeStock& stock);

}  // namespace vscan
