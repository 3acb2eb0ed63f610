#include "develop/develop_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "develop/transfer_curve.h"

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

// Linear light (0..1) to the encoded sample of max.
uint16_t Encode(const std::vector<float>& grid, double linear, double max) {
  const double t = std::clamp(linear, 0.0, 1.0) * kEncodeSteps;
  const int i = static_cast<int>(t);
  const double f = t - i;
  const double e = grid[i] + f * (grid[i + 1] - grid[i]);
  return static_cast<uint16_t>(std::lround(e * max));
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
      for (int v = 0; v < entries; ++v) t[v] = Encode(grid, (v * scale - curve.black[c]) / span, max);
      continue;
    }
    // The negative's curve (SceneLight) with the density written out:
    // 10^(decades (x - 1)) = v^-a x 10^(a (log10 65535 - black) - decades),
    // a = decades / range: one exp and one log per entry.
    const double a = curve.decades / (curve.white[c] - curve.black[c]);
    const double ln10 = std::log(10.0);
    const double offset = (a * (std::log10(65535.0) - curve.black[c]) - curve.decades) * ln10;
    for (int v = 0; v < entries; ++v) {
      const double sample = std::max(v * scale, 1.0);
      t[v] = Encode(grid, std::exp(offset - a * std::log(sample)), max);
    }
  }
}

namespace {

// Samples are moved with memcpy: the buffer is bytes, and the compiler makes
// plain loads and stores of them.
template <typename T>
void Apply(const PictureView& view, uint32_t line0, uint32_t line1, const uint16_t* t0,
           const uint16_t* t1, const uint16_t* t2) {
  const uint32_t pixels = view.pixels();
  for (uint32_t y = line0; y < line1; ++y) {
    uint8_t* p = view.At(y, 0, 0);
    for (uint32_t x = 0; x < pixels; ++x, p += 3 * sizeof(T)) {
      T s[3];
      std::memcpy(s, p, sizeof s);
      s[0] = static_cast<T>(t0[s[0]]);
      s[1] = static_cast<T>(t1[s[1]]);
      s[2] = static_cast<T>(t2[s[2]]);
      std::memcpy(p, s, sizeof s);
    }
  }
}

template <typename T>
void ApplyMixed(const PictureView& view, uint32_t line0, uint32_t line1, const uint32_t w[3],
                const uint16_t* t) {
  const uint32_t pixels = view.pixels();
  for (uint32_t y = line0; y < line1; ++y) {
    uint8_t* p = view.At(y, 0, 0);
    for (uint32_t x = 0; x < pixels; ++x, p += 3 * sizeof(T)) {
      T s[3];
      std::memcpy(s, p, sizeof s);
      const uint32_t v = (w[0] * s[0] + w[1] * s[1] + w[2] * s[2] + 32768) >> 16;
      s[0] = s[1] = s[2] = static_cast<T>(t[v]);
      std::memcpy(p, s, sizeof s);
    }
  }
}

}  // namespace

void ApplyTables(const PictureView& view, uint32_t line0, uint32_t line1, const ChannelTables& tables) {
  line1 = std::min(line1, view.lines);
  if (line0 >= line1) return;
  const uint16_t* t0 = tables.table[0].data();
  const uint16_t* t1 = tables.table[1].data();
  const uint16_t* t2 = tables.table[2].data();
  if (view.bytes_per_sample == 1)
    Apply<uint8_t>(view, line0, line1, t0, t1, t2);
  else
    Apply<uint16_t>(view, line0, line1, t0, t1, t2);
}

void ApplyMixedTable(const PictureView& view, uint32_t line0, uint32_t line1, const double weights[3],
                     const ChannelTables& tables) {
  line1 = std::min(line1, view.lines);
  if (line0 >= line1) return;
  // Whole weights summing to 65536, so that a mix of full samples stays full.
  uint32_t w[3];
  w[0] = static_cast<uint32_t>(std::lround(weights[0] * 65536.0));
  w[1] = static_cast<uint32_t>(std::lround(weights[1] * 65536.0));
  w[2] = 65536 - std::min<uint32_t>(65536, w[0] + w[1]);
  if (view.bytes_per_sample == 1)
    ApplyMixed<uint8_t>(view, line0, line1, w, tables.table[0].data());
  else
    ApplyMixed<uint16_t>(view, line0, line1, w, tables.table[0].data());
}

}  // namespace lumbra
