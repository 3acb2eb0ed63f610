#include "stock.h"

#include <strings.h>

#include "physics.h"

namespace vscan {

namespace {

// The dyes' unwanted absorptions, a little of what the coloured couplers of
// real film leave: the magenta dye stops some blue, the cyan dye a little
// green, the yellow dye next to nothing. They add to each colour's contrast
// (green sees 1.055 of its own dye's, blue 1.08).
constexpr double kCrosstalk[3][3] = {{1.0, 0.02, 0.005}, {0.04, 1.0, 0.015}, {0.02, 0.06, 1.0}};

constexpr NegativeStock kStocks[] = {
    // Today's film (physics.h): the default, without crosstalk.
    {"standard",
     {phys::kNegBase[0], phys::kNegBase[1], phys::kNegBase[2]},
     {phys::kNegGamma, phys::kNegGamma, phys::kNegGamma},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    // A film of stronger contrast in every layer (0.66, 0.70, 0.73 with the
    // crosstalk), on a denser mask.
    {"contrast",
     {0.60, 0.26, 0.17},
     {0.64, 0.66, 0.68},
     {{kCrosstalk[0][0], kCrosstalk[0][1], kCrosstalk[0][2]},
      {kCrosstalk[1][0], kCrosstalk[1][1], kCrosstalk[1][2]},
      {kCrosstalk[2][0], kCrosstalk[2][1], kCrosstalk[2][2]}}},
    // Layers of clearly unequal contrast (0.54, 0.63, 0.77 with the
    // crosstalk), on a paler mask.
    {"unequal",
     {0.72, 0.36, 0.25},
     {0.52, 0.60, 0.72},
     {{kCrosstalk[0][0], kCrosstalk[0][1], kCrosstalk[0][2]},
      {kCrosstalk[1][0], kCrosstalk[1][1], kCrosstalk[1][2]},
      {kCrosstalk[2][0], kCrosstalk[2][1], kCrosstalk[2][2]}}},
};

}  // namespace

const NegativeStock* FindStock(const char* name) {
  for (const NegativeStock& s : kStocks)
    if (strcasecmp(name, s.name) == 0) return &s;
  return nullptr;
}

const NegativeStock& StandardStock() { return kStocks[0]; }

NegativeFilm StandardNegative() { return NegativeFilm{&kStocks[0], 0}; }

const char* StockNames() { return "standard, contrast, unequal"; }

bool Crosstalk(const NegativeStock& stock) {
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k)
      if (c != k && stock.crosstalk[c][k] != 0) return true;
  return false;
}

}  // namespace vscan
