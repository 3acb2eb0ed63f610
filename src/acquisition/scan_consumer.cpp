#include "acquisition/scan_consumer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "job/globals.h"

// The hot loops are built for the base instruction set, for AVX2 and for
// AVX-512, and the loader picks the one the processor runs. The loader makes that choice
// before a sanitizer's runtime is ready, so sanitizer builds keep one version;
// so does clang (the fuzz build), which cannot clone function templates.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__clang__)
#define LUMBRA_VECTOR_CLONES
#else
#define LUMBRA_VECTOR_CLONES [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#endif

namespace lumbra {

namespace {

constexpr int32_t kClip = 65535;
constexpr int32_t kUnityBoost = 256;

// Loops run over a length rounded down to a multiple of 32 so that the
// compiler turns them into vector code; the rest of a line goes through the
// same loop once more. A line is corrected in chunks that start with a red
// sample, small enough to stay in the first-level cache until their colours
// have been put in place, and of whole vectors of bytes as well (64), so
// that only a line's last chunk has a rest.
constexpr uint32_t kVectorStep = 32;
constexpr uint32_t kChunk = 2112;
static_assert(kChunk % 3 == 0 && kChunk % (2 * kVectorStep) == 0);

struct LineTotals {
  uint32_t min;
  uint32_t max;
  uint32_t sum;    // a line holds at most 32768 samples: no wrap
  uint32_t under;
  uint32_t over;
  int32_t under_min;
};

// The sample as measured: 14-bit input scaled to 16 bits.
template <int kScale>
[[gnu::always_inline]] inline int32_t Scaled(uint16_t sample) {
  if constexpr (kScale == 0)
    return sample;
  else
    return std::min<int32_t>(sample << kScale, kClip);
}
int32_t Scaled(uint16_t sample, int scale) {
  return scale ? Scaled<2>(sample) : Scaled<0>(sample);
}

// First look at a line of 16-bit samples: the statistics, and how many
// samples (and how far at worst) the offsets take below 0.
template <int kScale>
[[gnu::always_inline]] inline void MeasureSpan(const uint16_t* __restrict line,
                                               const int16_t* __restrict off, uint32_t from,
                                               uint32_t to, LineTotals* t) {
  uint32_t mn = t->min, mx = t->max, sum = t->sum, under = t->under;
  int32_t umin = t->under_min;
  for (uint32_t k = from; k < to; ++k) {
    const int32_t v = Scaled<kScale>(line[k]);
    mn = std::min<uint32_t>(mn, static_cast<uint32_t>(v));
    mx = std::max<uint32_t>(mx, static_cast<uint32_t>(v));
    sum += static_cast<uint32_t>(v);
    const int32_t v1 = v + off[k];
    under += v1 < 0;
    umin = std::min(umin, v1);
  }
  *t = LineTotals{mn, mx, sum, under, t->over, umin};
}

// Measure and correct in one go, from `line` into `out` (a chunk beside
// the line, so that the line still holds the samples as read if the worst
// underflow has to be found), in 32-bit arithmetic (BeginConsume has checked
// that the tables fit). A value of at least 65536 is cut to 65536 before the
// boost: a boost above 1.0 keeps it above the clip either way, and the
// product stays within 32 bits.
template <int kScale, bool kBoost>
[[gnu::always_inline]] inline void CorrectSpan(const uint16_t* __restrict line,
                                               uint16_t* __restrict out,
                                               const int16_t* __restrict off,
                                               const uint16_t* __restrict mul,
                                               const uint16_t* __restrict boost, uint32_t from,
                                               uint32_t to, LineTotals* t) {
  uint16_t mn = 0xFFFF, mx = 0;
  uint32_t sum = t->sum, under = t->under, over = t->over;
  int32_t umin = t->under_min;
  for (uint32_t k = from; k < to; ++k) {
    const uint16_t s = line[k];
    mn = std::min(mn, s);
    mx = std::max(mx, s);
    const int32_t v = Scaled<kScale>(s);
    sum += static_cast<uint32_t>(v);
    const int32_t v1 = v + off[k];
    under += static_cast<uint32_t>(v1) >> 31;
    umin = std::min(umin, v1);
    const int32_t p = std::max(v1, 0);
    int32_t r = (p * int32_t{mul[k]} + 8192) >> 14;
    if constexpr (kBoost) r = (std::min(r, kClip + 1) * int32_t{boost[k]}) >> 8;
    over += static_cast<uint32_t>(kClip - r) >> 31;
    out[k - from] = static_cast<uint16_t>(std::min(r, kClip));
  }
  *t = LineTotals{std::min<uint32_t>(t->min, Scaled<kScale>(mn)),
                  std::max<uint32_t>(t->max, Scaled<kScale>(mx)), sum, under, over, umin};
}

// The same in 64 bits, for tables a host filled with values beyond what
// 32-bit products hold: large values clip instead of wrapping round, and a
// negative multiplier gives 0.
void CorrectWide(ScanConsumer* c, uint16_t* line, const int32_t* boost) {
  uint32_t mn = 0xFFFF, mx = 0, sum = 0;
  for (uint32_t k = 0; k < c->samples; ++k) {
    const int32_t v = Scaled(line[k], c->scale_shift);
    mn = std::min<uint32_t>(mn, static_cast<uint32_t>(v));
    mx = std::max<uint32_t>(mx, static_cast<uint32_t>(v));
    sum += static_cast<uint32_t>(v);
    const int64_t v1 = int64_t{v} + c->offset[k];
    if (v1 < 0) {
      ++c->underflows;
      if (v1 < c->worst) {
        c->worst = v1;
        c->worst_column = k;
        c->worst_line = c->line;
      }
      line[k] = 0;
      continue;
    }
    int64_t r = (v1 * c->multiplier[k] + 8192) >> 14;
    if (boost[k] > kUnityBoost) r = r * boost[k] >> 8;
    if (r < 0) r = 0;
    if (r > kClip) {
      ++c->overflows;
      r = kClip;
    }
    line[k] = static_cast<uint16_t>(r);
  }
  c->sample_min = std::min(c->sample_min, mn);
  c->sample_max = std::max(c->sample_max, mx);
  c->sum += sum;
}

// Which samples of a chunk belong to red, green and blue.
template <typename T>
struct ColourMasks {
  T m[3][kChunk];
};
template <typename T>
constexpr ColourMasks<T> MakeColourMasks() {
  ColourMasks<T> masks{};
  for (uint32_t j = 0; j < kChunk; ++j)
    for (uint32_t colour = 0; colour < 3; ++colour)
      masks.m[colour][j] = j % 3 == colour ? static_cast<T>(~T{0}) : T{0};
  return masks;
}
template <typename T>
inline constexpr ColourMasks<T> kColourMasks = MakeColourMasks<T>();

// Registration of lines of whole pixels, done as each line is corrected:
// the line keeps all its samples, and each colour that moves back is also
// put into the line it belongs to. A line that is registered later gets its
// moved colours from the lines after it; the last lines, which registration
// does not fill, keep their own samples.
template <typename T>
struct Placement {
  T* to[2];            // lines that take one colour of this line
  uint32_t colour[2];
  int count;
};

template <typename T>
Placement<T> PlacementOf(const ScanConsumer* c, T* base) {
  Placement<T> p{};
  for (uint32_t colour = 0; colour < 3; ++colour) {
    // A colour that moves back further than the lines seen so far has no
    // place: the first lines of a trailing colour are dropped.
    if (c->shift[colour] == 0 || c->line < c->shift[colour]) continue;
    const uint32_t to = c->line - c->shift[colour];
    if (to >= c->registered_lines) continue;
    p.to[p.count] = base + uint64_t{to} * c->samples;
    p.colour[p.count++] = colour;
  }
  return p;
}

// Puts the samples of [from, to) that the mask picks from s into d.
template <typename T>
[[gnu::always_inline]] inline void Blend(T* __restrict d, const T* __restrict s,
                                         const T* __restrict m, uint32_t from, uint32_t to) {
  for (uint32_t k = from; k < to; ++k)
    d[k] = static_cast<T>((s[k] & m[k]) | (d[k] & static_cast<T>(~m[k])));
}

// Puts one colour of n samples (at most a chunk) from s into d and leaves
// the others; both start with a red sample.
template <typename T>
[[gnu::always_inline]] inline void PlaceColour(T* d, const T* s, uint32_t n, uint32_t colour) {
  const T* m = kColourMasks<T>.m[colour];
  const uint32_t body = n & ~(2 * kVectorStep - 1);  // 64: whole vectors of bytes too
  Blend(d, s, m, 0, body);
  Blend(d, s, m, body, n);
}

template <typename T>
[[gnu::always_inline]] inline void PlaceSpan(const Placement<T>& p, const T* s, uint32_t from,
                                             uint32_t n) {
  // Written out rather than looped: the compiler vectorises each on its own.
  if (p.count > 0) PlaceColour(p.to[0] + from, s, n, p.colour[0]);
  if (p.count > 1) PlaceColour(p.to[1] + from, s, n, p.colour[1]);
}

template <typename T>
LUMBRA_VECTOR_CLONES
void PlaceLine(const Placement<T>& p, const T* line, uint32_t n) {
  for (uint32_t from = 0; from < n; from += kChunk)
    PlaceSpan(p, line + from, from, std::min(kChunk, n - from));
}

// Asks for the chunk of samples that begins `from` samples into the line,
// so that it comes from memory while the ones before it are worked on; not
// past the end of what the reader has delivered (nothing when that is
// null). Counted as addresses: the chunk may lie beyond the buffer, and a
// prefetch never faults.
[[gnu::always_inline]] inline void PrefetchChunk(const uint16_t* line, uint32_t from,
                                                 const uint16_t* end) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(line) + uintptr_t{from} * sizeof(uint16_t);
  const uintptr_t stop =
      std::min(first + kChunk * sizeof(uint16_t), reinterpret_cast<uintptr_t>(end));
  for (uintptr_t at = first; at < stop; at += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(at), 1, 3);
}

// One variant per input depth and boost. A chunk is measured and corrected
// beside the line, put back, and its moving colours placed (place is null
// without registration).
template <int kScale, bool kBoost>
LUMBRA_VECTOR_CLONES
void CorrectLineWith(ScanConsumer* c, uint16_t* line, const uint16_t* boost,
                     const Placement<uint16_t>* place) {
  const uint32_t n = c->samples;
  const bool corrects = c->calibrate || kScale != 0;  // else only measured
  const int16_t* offset = c->offset16.get();
  const uint16_t* multiplier = c->multiplier16.get();
  LineTotals t{0xFFFF, 0, 0, 0, 0, 0};
  uint16_t out[kChunk];
  for (uint32_t from = 0; from < n; from += kChunk) {
    const uint32_t to = std::min(n, from + kChunk);
    const uint32_t body = from + ((to - from) & ~(kVectorStep - 1));
    const int32_t worst_before = t.under_min;
    // Two chunks ahead: about as far as memory's latency asks for.
    PrefetchChunk(line, to + kChunk, c->delivered_end);
    if (corrects) {
      CorrectSpan<kScale, kBoost>(line, out, offset, multiplier, boost, from, body, &t);
      CorrectSpan<kScale, kBoost>(line, out + (body - from), offset, multiplier, boost, body,
                                  to, &t);
    } else {
      MeasureSpan<kScale>(line, offset, from, body, &t);
      MeasureSpan<kScale>(line, offset, body, to, &t);
    }
    if (t.under_min < worst_before && t.under_min < c->worst) {
      // The first sample that reaches the new worst value; the line still
      // holds the samples as read.
      for (uint32_t k = from; k < to; ++k) {
        if (Scaled<kScale>(line[k]) + offset[k] == t.under_min) {
          c->worst = t.under_min;
          c->worst_column = k;
          c->worst_line = c->line;
          break;
        }
      }
    }
    if (corrects) std::memcpy(line + from, out, (to - from) * sizeof(uint16_t));
    if (place) PlaceSpan(*place, corrects ? out : line + from, from, to - from);
  }
  c->sample_min = std::min(c->sample_min, t.min);
  c->sample_max = std::max(c->sample_max, t.max);
  c->sum += t.sum;
  c->underflows += t.under;
  c->overflows += t.over;
}

// Corrects one line of 16-bit samples in place, adds to the statistics and
// places its moving colours.
void CorrectLine(ScanConsumer* c, uint16_t* line, uint32_t phase,
                 const Placement<uint16_t>* place) {
  const bool scale = c->scale_shift != 0;
  if (c->wide) {
    CorrectWide(c, line, c->boost.get() + phase * c->samples);
    if (place) PlaceLine(*place, line, c->samples);
    return;
  }
  const uint16_t* boost = c->boost16.get() + phase * c->samples;
  if (c->boosted) {
    scale ? CorrectLineWith<2, true>(c, line, boost, place)
          : CorrectLineWith<0, true>(c, line, boost, place);
  } else {
    scale ? CorrectLineWith<2, false>(c, line, boost, place)
          : CorrectLineWith<0, false>(c, line, boost, place);
  }
}

LUMBRA_VECTOR_CLONES
void MeasureLine8(ScanConsumer* c, const uint8_t* line) {
  uint32_t mn = 0xFF, mx = 0, sum = 0;
  const uint32_t body = c->samples & ~(kVectorStep - 1);
  auto span = [&](uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; ++k) {
      mn = std::min<uint32_t>(mn, line[k]);
      mx = std::max<uint32_t>(mx, line[k]);
      sum += line[k];
    }
  };
  span(0, body);
  span(body, c->samples);
  c->sample_min = std::min(c->sample_min, mn);
  c->sample_max = std::max(c->sample_max, mx);
  c->sum += sum;
}

// Registration, general case: the samples of the line just read go from
// `from` to the lines their colour moves back to (same column). Colours are
// counted from the pass's start, so with lines whose length is not a
// multiple of three the colour of a column changes from line to line, and
// a place may be left as it was read.
template <typename T>
void ScatterLine(ScanConsumer* c, const T* from, T* base, uint32_t phase) {
  for (uint32_t colour = 0; colour < 3; ++colour) {
    // A colour that moves back further than the lines seen so far has no
    // place: the first lines of a trailing colour are dropped.
    if (c->line < c->shift[colour]) continue;
    T* to = base + uint64_t{c->line - c->shift[colour]} * c->samples;
    if (to == from) continue;
    for (uint32_t k = (colour + 3 - phase) % 3; k < c->samples; k += 3) to[k] = from[k];
  }
}

// What the vector loops' 16-bit tables hold. Tunings give offsets of a few
// hundred and multipliers near 1.0; other tables go the wide way, exact but
// slower.
bool Fits16(int32_t offset, int32_t multiplier) {
  return offset >= INT16_MIN && offset <= INT16_MAX && multiplier >= 0 &&
         multiplier <= UINT16_MAX;
}

bool FitsNarrow(int64_t offset, int64_t multiplier) {
  if (multiplier < 0 || offset > INT32_MAX - kClip) return false;
  const int64_t top = std::max<int64_t>(0, kClip + offset);
  return top * multiplier + 8192 <= INT32_MAX;
}

}  // namespace

int BeginConsume(ScanConsumer* c, ScanRecord* record, uint8_t* buffer, int bits, int calibrate,
                 int lpi, bool raw_file) {
  *c = ScanConsumer{};  // releases the tables of an earlier read
  c->record = record;
  c->buffer = buffer;
  c->line_bytes = record->bytes_per_scanline;
  c->bytes_per_sample = (static_cast<uint32_t>(bits) + 7) / 8;
  c->samples = c->bytes_per_sample ? c->line_bytes / c->bytes_per_sample : 0;
  if (c->samples == 0 || c->line_bytes % c->bytes_per_sample != 0) return -1;
  c->scale_shift = bits == 14 ? 2 : 0;
  c->first_sample = g.first_sample;
  c->calibrate = calibrate && c->bytes_per_sample == 2;
  c->sample_min = c->bytes_per_sample == 2 ? 0xFFFF : 0xFF;

  const uint32_t h = raw_file ? 0 : static_cast<uint32_t>(LineShift(lpi));
  record->line_shift = static_cast<uint8_t>(h);
  c->shift[0] = record->reverse ? 2 * h : 0;
  c->shift[1] = h;
  c->shift[2] = record->reverse ? 0 : 2 * h;
  // A scan shorter than the registration leaves nothing valid; the count
  // must not wrap round.
  record->num_scanlines = record->num_scanlines > 2 * h ? record->num_scanlines - 2 * h : 0;
  c->registered_lines = record->num_scanlines;

  if (c->bytes_per_sample == 2) {
    const uint32_t n = c->samples;
    c->offset.reset(new (std::nothrow) int32_t[n]);
    c->multiplier.reset(new (std::nothrow) int32_t[n]);
    c->boost.reset(new (std::nothrow) int32_t[3 * uint64_t{n}]);
    c->offset16.reset(new (std::nothrow) int16_t[n]);
    c->multiplier16.reset(new (std::nothrow) uint16_t[n]);
    c->boost16.reset(new (std::nothrow) uint16_t[3 * uint64_t{n}]);
    if (!c->offset || !c->multiplier || !c->boost || !c->offset16 || !c->multiplier16 ||
        !c->boost16)
      return -1;
    int32_t boost[3];
    for (int colour = 0; colour < 3; ++colour) {
      // A boost of 1.0 or less leaves the value as it is.
      boost[colour] = std::max(g.boost[colour], kUnityBoost);
      if (c->calibrate && boost[colour] > 32767) c->wide = true;
      if (c->calibrate && boost[colour] > kUnityBoost) c->boosted = true;
    }
    for (uint32_t k = 0; k < n; ++k) {
      // Reference samples are never corrected, and columns beyond the
      // correction table are left as read rather than read past its end.
      const bool corrected = c->calibrate && static_cast<int64_t>(k) >= c->first_sample &&
                             k < static_cast<uint32_t>(kPixelCalEntries);
      c->offset[k] = corrected ? g.pixel_cal[k].offset : 0;
      c->multiplier[k] = corrected ? g.pixel_cal[k].multiplier : kUnityMultiplier;
      for (uint32_t phase = 0; phase < 3; ++phase) {
        c->boost[phase * n + k] = corrected ? boost[(k + phase) % 3] : kUnityBoost;
        // A boost that does not fit has made the tables wide already.
        c->boost16[phase * n + k] = static_cast<uint16_t>(c->boost[phase * n + k]);
      }
      if (!FitsNarrow(c->offset[k], c->multiplier[k]) || !Fits16(c->offset[k], c->multiplier[k]))
        c->wide = true;
      c->offset16[k] = static_cast<int16_t>(c->offset[k]);
      c->multiplier16[k] = static_cast<uint16_t>(c->multiplier[k]);
    }
    if (h && n % 3 != 0) {
      c->scratch.reset(new (std::nothrow) uint16_t[n]);
      if (!c->scratch) return -1;
    }
  }
  return 0;
}

void ConsumePass(ScanConsumer* c, uint32_t first, uint32_t bytes) {
  const uint32_t lines = bytes / c->line_bytes;
  const auto* delivered =
      reinterpret_cast<const uint16_t*>(c->buffer + first + uint64_t{lines} * c->line_bytes);
  const bool moves = c->shift[0] || c->shift[1] || c->shift[2];
  const bool whole_pixels = c->samples % 3 == 0;
  for (uint32_t j = 0; j < lines; ++j) {
    // The colour counter starts at red with every pass and runs on across
    // the lines of the pass.
    const uint32_t phase = static_cast<uint32_t>(uint64_t{j} * c->samples % 3);
    uint8_t* at = c->buffer + first + uint64_t{j} * c->line_bytes;
    if (c->bytes_per_sample == 2) {
      auto* line = reinterpret_cast<uint16_t*>(at);
      auto* base = reinterpret_cast<uint16_t*>(c->buffer);
      c->delivered_end = delivered;
      if (!moves) {
        CorrectLine(c, line, phase, nullptr);
      } else if (whole_pixels) {
        const Placement<uint16_t> place = PlacementOf(c, base);
        CorrectLine(c, line, phase, &place);
      } else {
        // Corrected beside the buffer, so that a place no colour moves to
        // keeps the sample as read.
        std::memcpy(c->scratch.get(), line, c->line_bytes);
        c->delivered_end = nullptr;
        CorrectLine(c, c->scratch.get(), phase, nullptr);
        ScatterLine<uint16_t>(c, c->scratch.get(), base, phase);
      }
    } else {
      MeasureLine8(c, at);
      if (moves && whole_pixels)
        PlaceLine(PlacementOf(c, c->buffer), at, c->samples);
      else if (moves)
        ScatterLine<uint8_t>(c, at, c->buffer, phase);
    }
    c->count += c->samples;
    ++c->line;
  }
  const uint32_t left_over = 2 * (c->shift[1]);
  if (c->line > left_over) c->record->lines_done = c->line - left_over;
}

void FinishConsume(ScanConsumer* c) {
  ScanRecord* r = c->record;
  r->sample_min = static_cast<uint16_t>(c->count ? c->sample_min : 0xFFFF);
  r->sample_max = static_cast<uint16_t>(c->sample_max);
  r->sample_average = static_cast<uint16_t>(c->count ? c->sum / c->count : 0);
}

void EndConsume(ScanConsumer* c) {
  c->offset.reset();
  c->multiplier.reset();
  c->boost.reset();
  c->offset16.reset();
  c->multiplier16.reset();
  c->boost16.reset();
  c->scratch.reset();
}

}  // namespace lumbra
