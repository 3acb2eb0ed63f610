// Reads a TIFF the program wrote, for whole-run tests.
#pragma once
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumbra::test {

struct TiffImage {
  bool ok = false;
  uint32_t width = 0, length = 0;
  uint16_t bits = 0, samples = 0;
  std::vector<uint8_t> rows;  // length rows of width x samples x bits / 8 bytes

  // Sample c of pixel (x, y), 8- or 16-bit.
  int At(uint32_t x, uint32_t y, int c) const {
    size_t i = (static_cast<size_t>(y) * width + x) * samples + static_cast<size_t>(c);
    if (bits == 8) return rows[i];
    return rows[2 * i] | rows[2 * i + 1] << 8;
  }
  // Mean of channel c over a rectangle.
  double Mean(int c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) sum += At(x, y, c);
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
  }
};

inline TiffImage ReadTiff(const std::string& path) {
  TiffImage image;
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return image;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &image.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &image.length);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &image.bits);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
  tmsize_t line = TIFFScanlineSize(t);
  image.rows.resize(static_cast<size_t>(line) * image.length);
  image.ok = true;
  for (uint32_t y = 0; y < image.length; ++y)
    if (TIFFReadScanline(t, image.rows.data() + static_cast<size_t>(line) * y, y) < 0)
      image.ok = false;
  TIFFClose(t);
  return image;
}

}  // namespace lumbra::test
