// Stand-in for the buffer dump of the TIFF writer, which is built on its own
// branch: the tuning's "testing" dumps work before that lands. The writer's
// definition replaces this weak one when both are linked; delete this file
// once acquisition/dump_tiff.cpp is in the tree.
#include <tiffio.h>

#include <cstdint>

#include "acquisition/dump_tiff.h"
#include "frontend/console.h"

namespace lumbra {

__attribute__((weak)) int WriteDumpTiff(const char* path, const ScanRecord* record) {
  const int bits = (record->bits_per_sample + 7) & ~7;
  const uint32_t pixel = static_cast<uint32_t>(bits / 8) * 3;
  if (!scan_buffer || !record->buffer || (bits != 8 && bits != 16) ||
      record->samples_per_pixel != 3 || record->bytes_per_scanline < pixel) {
    Message("No scan data to write !!!\r\n");
    return -1;
  }
  TIFF* tiff = TIFFOpen(path, "w");
  if (!tiff) {
    Message("TIFF file (%s) create failed !!!\r\n", path);
    return -1;
  }
  const uint32_t cols = record->bytes_per_scanline / pixel;
  const uint32_t lines = record->buffer_bytes / record->bytes_per_scanline;
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, cols);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, lines);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
  bool failed = false;
  for (uint32_t r = 0; r < lines && !failed; ++r)
    failed = TIFFWriteScanline(tiff, scan_buffer + static_cast<size_t>(r) * record->bytes_per_scanline,
                               r, 0) < 0;
  TIFFClose(tiff);
  if (failed) {
    Message("TIFF file (%s) write failed !!!\r\n", path);
    return -1;
  }
  Message("** Dump file %s created\r\n", path);
  return 0;
}

}  // namespace lumbra
