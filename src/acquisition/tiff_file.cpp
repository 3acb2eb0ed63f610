#include "acquisition/tiff_file.h"

#include <sys/types.h>

namespace lumbra {

namespace {

TiffOutput* Out(thandle_t h) { return static_cast<TiffOutput*>(h); }

tmsize_t ReadProc(thandle_t h, void* data, tmsize_t n) {
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<size_t>(n), Out(h)->file));
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t n) {
  size_t done = std::fwrite(data, 1, static_cast<size_t>(n), Out(h)->file);
  if (done != static_cast<size_t>(n)) Out(h)->failed = true;
  return static_cast<tmsize_t>(done);
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  std::FILE* f = Out(h)->file;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) {
    Out(h)->failed = true;
    return static_cast<toff_t>(-1);
  }
  return static_cast<toff_t>(ftello(f));
}

int CloseProc(thandle_t h) {
  TiffOutput* out = Out(h);
  if (std::fclose(out->file) != 0) out->failed = true;
  out->file = nullptr;
  return 0;
}

toff_t SizeProc(thandle_t h) {
  std::FILE* f = Out(h)->file;
  off_t here = ftello(f);
  fseeko(f, 0, SEEK_END);
  off_t size = ftello(f);
  fseeko(f, here, SEEK_SET);
  return static_cast<toff_t>(size);
}

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

int TiffOutputOpen(TiffOutput* out, std::FILE* f, const char* name) {
  out->file = f;
  out->failed = false;
  // "m": no memory mapping, the stream is written through our procedures.
  out->tiff = TIFFClientOpen(name, "wm", out, ReadProc, WriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc);
  if (!out->tiff) {
    std::fclose(f);
    out->file = nullptr;
    return -1;
  }
  return 0;
}

void TiffSetFields(TIFF* tiff, uint32_t width, uint32_t length, int bits) {
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, length);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 4000.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
}

bool TiffOutputClose(TiffOutput* out) {
  if (out->tiff) {
    // TIFFClose writes the directory too but cannot say whether it worked.
    if (!TIFFFlush(out->tiff)) out->failed = true;
    TIFFClose(out->tiff);
    out->tiff = nullptr;
  }
  return !out->failed;
}

}  // namespace lumbra
