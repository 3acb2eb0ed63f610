// The resolutions a frontend may ask for. 4000 dpi is the scanner's own;
// 160 dpi is the thumbnail cut to the frame, as a preview is; every other
// one is the 4000 dpi frame reduced by area averaging (geometry.h), so that
// a frontend's usual 300 dpi gives a picture of the whole frame, not a
// thumbnail. A request between two of them takes the nearest one at or above
// it, so that nobody gets less detail than asked for; above 4000, 4000.
#pragma once
#include <sane/sane.h>

namespace lumbra::sane {

// The option's word list: the count, then the resolutions from the lowest.
extern const SANE_Word kResolutions[];

SANE_Word ChooseResolution(SANE_Word requested);

}  // namespace lumbra::sane
