/*
 * Turns the histogram of a 16-bit exposure pass into a new speed and scaled shutter times. Samples
 * inside a 5% margin on every side are sorted into brightness bins, and the bin holding the
 * brightest 1/256 picks a level. The smallest listed speed that keeps the longest shutter at that
 * level within max_shutter is then stored.
 */
#include "acquisition/exposure.h"

#include <cstdint>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"

namespace lumbra {
namespace {

constexpr int32_t kLevel[16] = {1000, 1200, 1430, 1700, 2000,  2449,  3000,  3464,
                                4000, 5000, 6000, 6928, 8000, 10000, 12000, 2147483647};
constexpr int32_t kSpeeds[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};

// Products wrap as 32-bit values do, without undefined behaviour.
int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Division by zero gives 0, and INT32_MIN / -1 gives INT32_MIN, so out-of-range settings cannot
// trap.
int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return a;
  return a / b;
}

}  // namespace

int CalcExposure(const ScanRecord& record) {
  const uint32_t bpl = record.bytes_per_scanline;
  // Only a line of 12000 two-byte samples after first_sample qualifies; for first_sample 100 that
  // is 24200 bytes.
  if (bpl != 2u * (static_cast<uint32_t>(g.first_sample) + 12000u) || !scan_buffer) return g.speed;

  const uint32_t x0 = static_cast<uint32_t>(g.first_sample), x1 = bpl / 2;
  const uint32_t xm = (x1 - x0) / 20;
  const uint32_t lines = record.num_scanlines, lm = lines / 20;

  int32_t threshold[15];
  uint32_t count[15] = {};
  // A sample goes to the first bin whose threshold it reaches, else to bin 14; at speed 1, bin 0
  // starts at 64000000 / 1200 = 53333.
  for (int k = 0; k < 15; ++k) threshold[k] = Div(Mul(g.speed, 64000000), kLevel[k + 1]);

  uint32_t total = 0;
  for (uint32_t y = lm; y < lines - lm; ++y) {
    const uint8_t* line = scan_buffer + static_cast<size_t>(y) * bpl;
    for (uint32_t x = x0 + xm; x < x1 - xm; ++x) {
      int32_t v = line[2 * x] | line[2 * x + 1] << 8;
      int k = 0;
      while (k < 14 && v < threshold[k]) ++k;
      ++count[k];
      ++total;
    }
  }

  // The brightest 1/256 of the samples decides the level.
  int32_t h = kLevel[0];
  uint32_t sum = 0;
  for (int k = 0; k < 15; ++k) {
    sum += count[k];
    // With no samples, total / 256 is 0, so bin 0 is taken and h is 1000.
    if (sum >= total / 256) {
      h = kLevel[k];
      break;
    }
  }

  int32_t s = g.shutter[0];
  for (int c = 1; c < 3; ++c)
    if (g.shutter[c] > s) s = g.shutter[c];

  int32_t speed = kSpeeds[8];
  for (int32_t candidate : kSpeeds) {
    // Example: h 2000, longest shutter 3000, max_shutter 4000: speed 1 gives 6000, speed 2 gives
    // 3000, so 2 is chosen; if none fits, the speed is 12.
    if (Div(Mul(h, s), Mul(candidate, 1000)) <= g.max_shutter) {
      speed = candidate;
      break;
    }
  }
  g.speed = speed;
  for (int c = 0; c < 3; ++c) g.shutter[c] = Div(Mul(h, g.shutter[c]), Mul(speed, 1000));
  return speed;
}

}  // namespace lumbra
