// The picture in a scan buffer as the dust cleaning sees it: registered
// lines of pixels, R G B interleaved, 8- or 16-bit samples, the reference
// pixels at the start of each line left out. Pixel p of the view is pixel
// first_pixel + p of the line.
#pragma once
#include <cstdint>
#include <cstring>

namespace lumbra {

struct PictureView {
  uint8_t* buffer = nullptr;
  uint32_t lines = 0;
  uint32_t line_bytes = 0;
  int bytes_per_sample = 2;  // 1 or 2
  int first_pixel = 0;       // reference pixels before the picture's

  uint32_t pixels() const {
    const uint32_t all = line_bytes / (3u * static_cast<uint32_t>(bytes_per_sample));
    return all > static_cast<uint32_t>(first_pixel) ? all - static_cast<uint32_t>(first_pixel) : 0;
  }
  uint8_t* At(uint32_t line, uint32_t pixel, int c) const {
    return buffer + uint64_t{line} * line_bytes +
           (3 * (uint64_t{pixel} + static_cast<uint64_t>(first_pixel)) + static_cast<uint64_t>(c)) *
               static_cast<uint64_t>(bytes_per_sample);
  }
  // A sample on the 16-bit scale (8-bit samples times 257).
  uint32_t Get(uint32_t line, uint32_t pixel, int c) const {
    const uint8_t* p = At(line, pixel, c);
    if (bytes_per_sample == 1) return *p * 257u;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  // Stores a value of the 16-bit scale.
  void Put(uint32_t line, uint32_t pixel, int c, uint32_t value) const {
    uint8_t* p = At(line, pixel, c);
    if (bytes_per_sample == 1) {
      *p = static_cast<uint8_t>((value + 128) / 257);
      return;
    }
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(p, &v, 2);
  }
};

}  // namespace lumbra
