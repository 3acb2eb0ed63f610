#include "develop/develop_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "develop/transfer_curve.h"
#include "platform/thread.h"

namespace lumbra {

namespace {

// The sRGB encoding of linear light on a grid fine enough that a straight
// line between its points is exact to far below a 16-bit step, made once.
constexpr int kEncodeSteps = 1 << 16;

const std::vector<float>& EncodeGrid() {
  static const std::vector<float> grid = [] {
    std::vector<float> g(kEncodeSteps + 2);
    for (int i = 0; i <= kEncodeSteps; ++i) g[i] = static_cast<float>(SrgbEncode(double(i) / kEncodeSteps));
    g[kEncodeSteps + 1] = g[kEncodeSteps];
    return g;
  }();
  return grid;
}

// Linear light (0..1) encoded (0..1).
double Encoded(const std::vector<float>& grid, double linear) {
  const double t = std::clamp(linear, 0.0, 1.0) * kEncodeSteps;
  const int i = static_cast<int>(t);
  const double f = t - i;
  return grid[i] + f * (grid[i + 1] - grid[i]);
}

}  // namespace

namespace {

// Fills t[v] = encoded(v) for every entry, on straight lines between knots
// no more than 1/256 of their value apart: a negative's curve is a power
// of the sample, which bends alike at every scale, and between such knots
// it stays within a fraction of a 16-bit step of the line. A table then
// costs some two thousand evaluations instead of 65536.
constexpr int kKnotShift = 8;

template <typename F>
void Fill(std::vector<uint16_t>& t, int entries, F encoded) {
  double e0 = encoded(0);
  for (int v0 = 0; v0 < entries - 1;) {
    const int v1 = std::min(v0 + std::max(1, v0 >> kKnotShift), entries - 1);
    const double e1 = encoded(v1);
    const double slope = (e1 - e0) / (v1 - v0);
    for (int v = v0; v < v1; ++v) t[v] = static_cast<uint16_t>(e0 + slope * (v - v0) + 0.5);
    v0 = v1;
    e0 = e1;
  }
  t[entries - 1] = static_cast<uint16_t>(e0 + 0.5);
}

}  // namespace

void BuildTables(const FilmCurve& curve, int bytes_per_sample, ChannelTables* tables) {
  const std::vector<float>& grid = EncodeGrid();
  tables->bytes_per_sample = bytes_per_sample == 1 ? 1 : 2;
  const int entries = tables->bytes_per_sample == 1 ? 256 : 65536;
  const double max = entries - 1;
  // An 8-bit sample v stands for v x 257 on the 16-bit scale.
  const double scale = tables->bytes_per_sample == 1 ? 257.0 : 1.0;
  const int channels = curve.channels == 1 ? 1 : 3;
  for (int c = 0; c < 3; ++c) {
    std::vector<uint16_t>& t = tables->table[c];
    t.assign(entries, 0);
    if (c >= channels) continue;
    if (curve.film == DevelopFilm::kSlide) {
      const double span = curve.white[c] - curve.black[c];
      Fill(t, entries, [&](int v) { return Encoded(grid, (v * scale - curve.black[c]) / span) * max; });
      continue;
    }
    // The negative's curve (SceneLight) with the density written out:
    // 10^(decades (x - 1)) = v^-a x 10^(a (log10 65535 - black) - decades),
    // a = decades / range: one exp and one log per evaluation.
    const double a = curve.decades / (curve.white[c] - curve.black[c]);
    const double ln10 = std::log(10.0);
    const double offset = (a * (std::log10(65535.0) - curve.black[c]) - curve.decades) * ln10;
    Fill(t, entries, [&](int v) {
      const double sample = std::max(v * scale, 1.0);
      return Encoded(grid, std::exp(offset - a * std::log(sample))) * max;
    });
  }
}

namespace {

// Samples read and written where they lie: the buffer is bytes, and an
// alias of its 8- or 16-bit samples lets the compiler keep them in
// registers rather than copy each pixel through memory.
typedef uint16_t __attribute__((may_alias)) Alias16;
typedef uint8_t Alias8;  // bytes alias anything already

template <typename A>
void Apply(const PictureView& view, uint32_t line0, uint32_t line1, const uint16_t* t0,
           const uint16_t* t1, const uint16_t* t2) {
  const uint32_t pixels = view.pixels();
  for (uint32_t y = line0; y < line1; ++y) {
    A* p = reinterpret_cast<A*>(view.At(y, 0, 0));
    A* const end = p + 3 * size_t{pixels};
    for (; p < end; p += 3) {
      const A r = static_cast<A>(t0[p[0]]), g = static_cast<A>(t1[p[1]]), b = static_cast<A>(t2[p[2]]);
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

// 16-bit samples four pixels at a time: their 24 bytes are three 64-bit
// words, loaded and stored whole, the samples taken out and put back by
// shifts. Half the loads and stores of a sample at a time, which is what
// limits the pass.
template <>
void Apply<Alias16>(const PictureView& view, uint32_t line0, uint32_t line1, const uint16_t* t0,
                    const uint16_t* t1, const uint16_t* t2) {
  const uint32_t pixels = view.pixels();
  const uint16_t* const t[3] = {t0, t1, t2};
  for (uint32_t y = line0; y < line1; ++y) {
    uint8_t* p = view.At(y, 0, 0);
    uint8_t* const end = p + 6 * size_t{pixels};
    for (; p + 24 <= end; p += 24) {
      // R G B R | G B R G | B R G B
      uint64_t a, b, c;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      std::memcpy(&c, p + 16, 8);
      auto at = [](uint64_t word, int k) { return static_cast<uint16_t>(word >> (16 * k)); };
      const uint64_t a2 = uint64_t{t0[at(a, 0)]} | uint64_t{t1[at(a, 1)]} << 16 | uint64_t{t2[at(a, 2)]} << 32 |
                          uint64_t{t0[at(a, 3)]} << 48;
      const uint64_t b2 = uint64_t{t1[at(b, 0)]} | uint64_t{t2[at(b, 1)]} << 16 | uint64_t{t0[at(b, 2)]} << 32 |
                          uint64_t{t1[at(b, 3)]} << 48;
      const uint64_t c2 = uint64_t{t2[at(c, 0)]} | uint64_t{t0[at(c, 1)]} << 16 | uint64_t{t1[at(c, 2)]} << 32 |
                          uint64_t{t2[at(c, 3)]} << 48;
      std::memcpy(p, &a2, 8);
      std::memcpy(p + 8, &b2, 8);
      std::memcpy(p + 16, &c2, 8);
    }
    for (; p < end; p += 6) {
      uint16_t s[3];
      std::memcpy(s, p, 6);
      for (int c = 0; c < 3; ++c) s[c] = t[c][s[c]];
      std::memcpy(p, s, 6);
    }
  }
}

template <typename A>
void ApplyMixed(const PictureView& view, uint32_t line0, uint32_t line1, const uint32_t w[3],
                const uint16_t* t) {
  const uint32_t pixels = view.pixels();
  for (uint32_t y = line0; y < line1; ++y) {
    A* p = reinterpret_cast<A*>(view.At(y, 0, 0));
    A* const end = p + 3 * size_t{pixels};
    for (; p < end; p += 3) {
      const uint32_t v = (w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + 32768) >> 16;
      const A grey = static_cast<A>(t[v]);
      p[0] = grey;
      p[1] = grey;
      p[2] = grey;
    }
  }
}

}  // namespace

namespace {

// A large picture is passed through its tables by two threads, each on its
// own half of the lines: the look-ups, not the memory, take the time, and a
// frame is done in about half of it. Small pictures (a thumbnail) are not
// worth a thread.
constexpr uint64_t kSplitPixels = uint64_t{2} << 20;

struct Half {
  void (*work)(const Half&);
  const PictureView* view;
  uint32_t line0, line1;
  const ChannelTables* tables;
  uint32_t weights[3];
};

int RunHalf(void* arg) {
  const Half* h = static_cast<const Half*>(arg);
  h->work(*h);
  return 0;
}

// work over lines [half.line0, half.line1): on this thread and one more when
// the picture is large and the thread can be had.
void Split(Half half) {
  const uint64_t pixels = uint64_t{half.line1 - half.line0} * half.view->pixels();
  platform::Thread* other = nullptr;
  Half second = half;
  if (pixels >= kSplitPixels) {
    second.line0 = half.line0 + (half.line1 - half.line0) / 2;
    other = platform::ThreadStart(&RunHalf, &second);
    if (other) half.line1 = second.line0;
  }
  half.work(half);
  if (other) platform::ThreadJoin(other);
}

void TablesOn(const Half& h) {
  const uint16_t* t0 = h.tables->table[0].data();
  const uint16_t* t1 = h.tables->table[1].data();
  const uint16_t* t2 = h.tables->table[2].data();
  if (h.view->bytes_per_sample == 1)
    Apply<Alias8>(*h.view, h.line0, h.line1, t0, t1, t2);
  else
    Apply<Alias16>(*h.view, h.line0, h.line1, t0, t1, t2);
}

void MixedOn(const Half& h) {
  if (h.view->bytes_per_sample == 1)
    ApplyMixed<Alias8>(*h.view, h.line0, h.line1, h.weights, h.tables->table[0].data());
  else
    ApplyMixed<Alias16>(*h.view, h.line0, h.line1, h.weights, h.tables->table[0].data());
}

}  // namespace

void ApplyTables(const PictureView& view, uint32_t line0, uint32_t line1, const ChannelTables& tables) {
  line1 = std::min(line1, view.lines);
  if (line0 >= line1) return;
  Split(Half{&TablesOn, &view, line0, line1, &tables, {0, 0, 0}});
}

void ApplyMixedTable(const PictureView& view, uint32_t line0, uint32_t line1, const double weights[3],
                     const ChannelTables& tables) {
  line1 = std::min(line1, view.lines);
  if (line0 >= line1) return;
  // Whole weights summing to 65536, so that a mix of full samples stays full.
  Half half{&MixedOn, &view, line0, line1, &tables, {0, 0, 0}};
  half.weights[0] = static_cast<uint32_t>(std::lround(weights[0] * 65536.0));
  half.weights[1] = static_cast<uint32_t>(std::lround(weights[1] * 65536.0));
  half.weights[2] = 65536 - std::min<uint32_t>(65536, half.weights[0] + half.weights[1]);
  Split(half);
}

}  // namespace lumbra
