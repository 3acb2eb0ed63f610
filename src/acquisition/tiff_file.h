// libtiff on a stdio stream of our own: the output names are created by us
// (exclusively where numbered), and every failed write is remembered.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <cstdio>

namespace lumbra {

struct TiffOutput {
  TIFF* tiff = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;  // a write, seek or the close of the stream failed
};

// Opens a TIFF for writing on f, which it then owns (also on failure).
// Returns 0, or -1 when libtiff refuses.
int TiffOutputOpen(TiffOutput* out, std::FILE* f, const char* name);

// The fields of every picture we write: RGB, contiguous, uncompressed,
// 4000 dots per unit without a unit, one row per strip.
void TiffSetFields(TIFF* tiff, uint32_t width, uint32_t length, int bits);

// Closes the TIFF and its stream; true when everything reached the file.
bool TiffOutputClose(TiffOutput* out);

}  // namespace lumbra
