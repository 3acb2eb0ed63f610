// The colour line shift of a resolution, which both the scan consumer's
// registration and the TIFF writer's undo of it use.
#pragma once

namespace lumbra {

// Lines each colour row trails the one before it at a resolution: 500 -> 1,
// 1000 -> 2, 2000 -> 4, 4000 -> 8, anything else 0 (no registration).
constexpr int LineShift(int lpi) {
  switch (lpi) {
    case 500: return 1;
    case 1000: return 2;
    case 2000: return 4;
    case 4000: return 8;
    default: return 0;
  }
}

}  // namespace lumbra
