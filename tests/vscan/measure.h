// Scans of a few lines and their per-colour means, for the physics tests.
#pragma once
#include "platform/clock.h"
#include "vscan_fixture.h"

namespace lumbra::test {

constexpr int kRef = 40;

// Per-colour mean over image pixels of 16-bit data, per line or overall.
struct Lines {
  Bytes data;
  uint32_t line_bytes = 0;
  int pixels() const { return static_cast<int>(line_bytes / 6) - kRef; }
  int lines() const { return static_cast<int>(data.size() / line_bytes); }
  int At(int line, int pixel, int c) const {
    size_t i = line * static_cast<size_t>(line_bytes) + ((kRef + pixel) * 3 + c) * 2;
    return data[i] | data[i + 1] << 8;
  }
  double Mean(int c, int line0 = 0, int line1 = -1, int p0 = 0, int p1 = -1) const {
    if (line1 < 0) line1 = lines();
    if (p1 < 0) p1 = pixels();
    double sum = 0;
    for (int l = line0; l < line1; ++l)
      for (int p = p0; p < p1; ++p) sum += At(l, p, c);
    return sum / ((line1 - line0) * static_cast<double>(p1 - p0));
  }
  double ColumnMean(int pixel, int c) const {
    double sum = 0;
    for (int l = 0; l < lines(); ++l) sum += At(l, pixel, c);
    return sum / lines();
  }
};

// A device with its lamps lit as asked and warm: on a fast clock (the
// caller's LUMBRA_TIME_SCALE) the scaled wait takes milliseconds.
inline DevicePtr Lit(std::initializer_list<std::pair<const char*, const char*>> env, bool visible,
                     bool infrared) {
  DevicePtr d(MakeDevice(env));
  EXPECT_TRUE(d);
  if (d) {
    EXPECT_EQ(Lamps(d.get(), visible, infrared), 0);
    lumbra::platform::SleepMs(30000);
  }
  return d;
}

inline Mode Shutter(int shutter) {
  Mode m;
  for (int& s : m.shutter) s = shutter;
  return m;
}

inline Lines Measure(vscan::Device* d, const Mode& m, int position, int lines = 16, int y_res = 4000,
              bool reverse = false) {
  EXPECT_EQ(DefineMode(d, m), 0);
  EXPECT_EQ(SetWindow(d, 4000, y_res, 0, 0, 4000, static_cast<uint32_t>(lines * 4000 / y_res), 16), 0);
  EXPECT_EQ(Move(d, 1, 4, position), 0);
  EXPECT_EQ(Frame(d, reverse ? 1 : 0), 0);
  Lines r;
  r.data = ScanAll(d, false, 65536, &r.line_bytes);
  return r;
}

}  // namespace lumbra::test
