#include "sane/resolution.h"

#include "sane/geometry.h"

namespace lumbra::sane {

// 4000 divided by 2, 3, 4, 5, 8, 10, 13 1/3 and 20: whole pixels of the
// scan where the factor is whole, and the resolutions frontends offer.
const SANE_Word kResolutions[] = {10,  kPreviewDpi, 200,  300,  400, 500,
                                  800, 1000,        1333, 2000, kFrameDpi};

SANE_Word ChooseResolution(SANE_Word requested) {
  for (int i = 1; i <= kResolutions[0]; ++i)
    if (kResolutions[i] >= requested) return kResolutions[i];
  return kResolutions[kResolutions[0]];
}

}  // namespace lumbra::sane
