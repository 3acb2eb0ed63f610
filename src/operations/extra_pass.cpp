/*
 * Adds a further scan pass to the averaged picture in a buffer. ReferenceProfile takes green-band
 * means of every picture line. AddPass then reads the pass through a window of lines, with Fold as
 * the reader's callback, and profiles each arriving line the same way. Once the window has filled
 * or the pass has ended, the pass's line offset against that reference is found once. After that,
 * each mean line is added as soon as every pass line it needs is in.
 */
#include "operations/extra_pass.h"

#include "acquisition/pass_reader.h"
#include "develop/pass_average.h"

namespace lumbra {

namespace {

MeanPicture MeanOf(const ScanRecord& record, uint8_t* buffer) {
  MeanPicture m;
  m.buffer = buffer;
  m.lines = record.num_scanlines;
  m.line_bytes = record.bytes_per_scanline;
  m.bytes_per_sample = record.bits_per_sample == 8 ? 1 : 2;
  // Where the read's registration took each colour from (scan_consumer.cpp).
  const int h = record.line_shift;
  // Line shifts per colour: forward, red 0, green h and blue 2h; reversed, red and blue swap, so h
  // = 3 gives {0, 3, 6} or {6, 3, 0}.
  m.shift[0] = record.reverse ? 2 * h : 0;
  m.shift[1] = h;
  m.shift[2] = record.reverse ? 0 : 2 * h;
  return m;
}

int PixelsOf(const MeanPicture& m) {
  // Three samples per pixel: 12000 bytes of 16-bit samples give 2000 pixels.
  return static_cast<int>(m.line_bytes / (3u * static_cast<uint32_t>(m.bytes_per_sample)));
}

// The state through a pass: its profile as the lines come, the offset once
// the window has filled (or the pass has ended), then the lines of the mean
// as the scan lines they are made from arrive.
struct Folding {
  MeanPicture mean;
  const LineProfile* reference = nullptr;
  LineProfile profile;
  int first_pixel = 0, pass_number = 2;
  bool placed = false;
  LineOffset offset;
  uint32_t next = 0;  // the next line of the mean
};

uint32_t Fold(void* context, const LineWindow& w) {
  auto* f = static_cast<Folding*>(context);
  const uint32_t end = w.first + w.count;
  // Starts after the lines already profiled, so a window handed again is not profiled twice; line
  // - w.first indexes the window's data.
  for (uint32_t line = static_cast<uint32_t>(f->profile.lines()); line < end; ++line) {
    float means[kProfileBands];
    GreenBandMeans(w.data + uint64_t{line - w.first} * w.line_bytes, f->mean.bytes_per_sample, f->first_pixel,
                   PixelsOf(f->mean), means);
    f->profile.values.insert(f->profile.values.end(), means, means + kProfileBands);
  }
  if (!f->placed) {
    // Until the window is full or the pass has reached its last line, returning w.first keeps
    // every line for the offset search.
    if (w.count < w.capacity && end < w.total) return w.first;
    f->offset = FindLineOffset(*f->reference, f->profile, kMaxLineOffset);
    f->placed = true;
  }
  const PassLines pass{w.data, w.first, w.count, w.total};
  uint32_t lo = 0, hi = 0;
  for (; f->next < f->mean.lines; ++f->next) {
    PassLinesFor(f->mean, f->offset.lines, w.total, f->next, &lo, &hi);
    // A mean line whose pass lines reach past the window waits; returning lo keeps the first line
    // it needs.
    if (hi > end) return lo;
    AddPassLines(f->mean, pass, f->offset.lines, f->pass_number, f->next, f->next + 1);
  }
  return end;
}

}  // namespace

LineProfile ReferenceProfile(const ScanRecord& record, const uint8_t* buffer, int first_sample) {
  const MeanPicture m = MeanOf(record, const_cast<uint8_t*>(buffer));
  LineProfile p;
  p.first = m.shift[1];
  p.values.resize(size_t{m.lines} * kProfileBands);
  for (uint32_t y = 0; y < m.lines; ++y)
    GreenBandMeans(buffer + uint64_t{y} * m.line_bytes, m.bytes_per_sample, first_sample / 3, PixelsOf(m),
                   &p.values[size_t{y} * kProfileBands]);
  return p;
}

int AddPass(const ScanRecord& record, uint8_t* buffer, const LineProfile& reference, int bits,
            int first_sample, int pass_number, size_t window_bytes, LineOffset* offset) {
  Folding f;
  f.mean = MeanOf(record, buffer);
  f.reference = &reference;
  f.first_pixel = first_sample / 3;
  f.pass_number = pass_number;
  // The pass reads the registration's extra lines too: 1000 picture lines with a line shift of 3
  // make 1006.
  const uint32_t scan_lines = record.num_scanlines + 2u * record.line_shift;
  f.profile.values.reserve(size_t{scan_lines} * kProfileBands);
  const int result = ReadPassWindowed(scan_lines, record.bytes_per_scanline, bits, 1, window_bytes, &Fold, &f);
  *offset = f.offset;
  return result;
}

}  // namespace lumbra
