#include "acquisition/tiff_file.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

namespace lumbra {

namespace {

// Held rows are written at the latest when they reach this much.
constexpr size_t kHoldLimit = 8u << 20;

TiffOutput* Out(thandle_t h) { return static_cast<TiffOutput*>(h); }

// Called right after the failed call, while errno still tells why.
void Fail(TiffOutput* out) {
  if (!out->failed) out->error = errno;
  out->failed = true;
}

void Put(TiffOutput* out, const void* data, size_t n) {
  if (n && std::fwrite(data, 1, n, out->file) != n) Fail(out);
}

void Release(TiffOutput* out) {
  Put(out, out->held, out->held_bytes);
  out->held = nullptr;
  out->held_bytes = 0;
}

tmsize_t ReadProc(thandle_t h, void* data, tmsize_t n) {
  TiffOutput* out = Out(h);
  Release(out);
  size_t got = std::fread(data, 1, static_cast<size_t>(n), out->file);
  out->pos += got;
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t n) {
  TiffOutput* out = Out(h);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const size_t bytes = static_cast<size_t>(n);
  if (out->held && p == out->held + out->held_bytes && out->held_bytes + bytes <= kHoldLimit) {
    out->held_bytes += bytes;  // the next row, right behind the last one
  } else {
    Release(out);
    if (p >= out->hold_begin && p + bytes <= out->hold_end) {
      out->held = p;
      out->held_bytes = bytes;
    } else {
      Put(out, p, bytes);
    }
  }
  out->pos += bytes;
  out->size = std::max(out->size, out->pos);
  return n;
}

// libtiff asks for the end of the file before every strip; when we are there
// already, nothing needs to move and held rows can stay held.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  TiffOutput* out = Out(h);
  uint64_t target = offset;
  if (whence == SEEK_CUR) target = out->pos + offset;
  if (whence == SEEK_END) target = out->size + offset;
  if (target == out->pos) return target;
  Release(out);
  if (fseeko(out->file, static_cast<off_t>(target), SEEK_SET) != 0) {
    Fail(out);
    return static_cast<toff_t>(-1);
  }
  out->pos = target;
  return target;
}

int CloseProc(thandle_t h) {
  TiffOutput* out = Out(h);
  Release(out);
  if (std::fclose(out->file) != 0) Fail(out);
  out->file = nullptr;
  return 0;
}

toff_t SizeProc(thandle_t h) { return Out(h)->size; }

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

int TiffOutputOpen(TiffOutput* out, std::FILE* f, const char* name) {
  *out = TiffOutput{};
  out->file = f;
  // "m": no memory mapping. "l": little-endian, the byte order of the
  // samples, which go into the file as they are.
  out->tiff = TIFFClientOpen(name, "wml", out, ReadProc, WriteProc, SeekProc, CloseProc,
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

void TiffOutputHold(TiffOutput* out, const uint8_t* begin, const uint8_t* end) {
  Release(out);
  out->hold_begin = begin;
  out->hold_end = end;
}

void TiffOutputFlush(TiffOutput* out) { Release(out); }

int TiffWriteRow(TiffOutput* out, uint32_t r, uint8_t* row, size_t bytes) {
  return TIFFWriteRawStrip(out->tiff, r, row, static_cast<tmsize_t>(bytes)) < 0 ? -1 : 0;
}

bool TiffOutputClose(TiffOutput* out) {
  if (out->tiff) {
    // TIFFClose writes the directory too but cannot say whether it worked.
    if (!TIFFFlush(out->tiff)) out->failed = true;
    TIFFClose(out->tiff);  // ends in CloseProc
    out->tiff = nullptr;
  }
  return !out->failed;
}

}  // namespace lumbra
