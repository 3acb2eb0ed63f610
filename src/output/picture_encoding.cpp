/*
 * Chooses how a buffer's samples reach an 8-bit picture and what encoding its file declares.
 * Developed buffers are already encoded, so they are only rounded down through Cut8 instead of
 * going through the output table.
 */
#include "output/picture_encoding.h"

#include <array>

#include "job/globals.h"

namespace lumbra {

namespace {

// v / 257 rounded: 16-bit samples to 8 with nothing else changed.
const std::array<uint8_t, 65536>& Cut8() {
  // Built once, on the first call; (v + 128) / 257 maps 128 to 0, 129 to 1 and 65535 to 255.
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (uint32_t v = 0; v < t.size(); ++v) t[v] = static_cast<uint8_t>((v + 128) / 257);
    return t;
  }();
  return table;
}

}  // namespace

const uint8_t* EightBitTable(PictureEncoding buffer, const uint8_t* table) {
  if (!table) return nullptr;
  return DevelopedEncoding(buffer) ? Cut8().data() : table;
}

PictureEncoding FileEncoding(PictureEncoding buffer, const uint8_t* table) {
  // Developed and grey buffers keep their encoding whatever table is given.
  if (DevelopedEncoding(buffer) || GreyEncoding(buffer)) return buffer;
  if (!table) return PictureEncoding::kLinearRgb;
  return table == g.out8i ? PictureEncoding::kOut8iRgb : PictureEncoding::kOut8Rgb;
}

}  // namespace lumbra
