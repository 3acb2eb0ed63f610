// The calibration file: exposure settings and the per-sample correction kept
// between jobs as fixed-column text. The two operations are exported for
// hosts (lumbra.h: lumk_DumpCalInfo, lumk_LoadCalInfo).
#pragma once

namespace lumbra {

// The file the words "dump" and "load" use, in the current directory.
constexpr const char* kCalFileName = "-Lumbra.cal";

// Pixel lines a full dump holds: the 4000 image pixels of a line.
constexpr int kCalPixels = 4000;

// Largest file the loader reads; a dump is about 200 KB, so anything this
// large is not a calibration file.
constexpr long kCalFileLimit = 4L << 20;

}  // namespace lumbra
