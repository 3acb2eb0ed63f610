// What the samples of a picture mean, so that the files it is written to can
// say it (an embedded colour profile is chosen from this), and so that an
// 8-bit picture of it is made the right way.
#pragma once
#include <cstdint>

#include "job/scan_record.h"

namespace lumbra {

enum class PictureEncoding {
  kLinearRgb,     // RGB as the scanner measured it: linear light, 16 bits (or 8 from an 8-bit scan)
  kOut8Rgb,       // 8-bit RGB through the out8 table (gamma 2.2 with a linear toe)
  kOut8iRgb,      // 8-bit RGB through the inverted out8i table, read as a positive
  kSrgb,          // RGB of a developed picture: sRGB primaries and transfer curve, 16 or 8 bits
  kGreySrgb,      // one grey channel with the sRGB transfer curve (a developed black-and-white picture)
  kGreyLinear,    // one grey channel, linear light (the infrared picture)
};

// Whether the picture has one channel.
inline bool GreyEncoding(PictureEncoding e) {
  return e == PictureEncoding::kGreySrgb || e == PictureEncoding::kGreyLinear;
}
// Whether the buffer was developed (its samples already encoded).
inline bool DevelopedEncoding(PictureEncoding e) {
  return e == PictureEncoding::kSrgb || e == PictureEncoding::kGreySrgb;
}

// The 16-to-8-bit table a picture whose buffer holds samples of `buffer`
// encoding is written through when 8-bit output is asked for (out8 or out8i
// in force, table being that output table): an as-scanned picture takes the
// output table; a developed one, already encoded, is only cut to 8 bits.
const uint8_t* EightBitTable(PictureEncoding buffer, const uint8_t* table);

// The encoding of the file made from a buffer of `buffer` encoding through
// the output table `table` (null: none; else out8 or out8i of the settings
// record): what the file's profile describes.
PictureEncoding FileEncoding(PictureEncoding buffer, const uint8_t* table);

}  // namespace lumbra
