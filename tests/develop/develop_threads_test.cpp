// A frame's worth of picture is passed through its tables by two threads,
// each on its own lines: every sample ends as the table says, once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "develop/develop_tables.h"

namespace lumbra::test {
namespace {

TEST(ApplyTables, TwoThreadsGiveEverySampleItsLookUpOnce) {
  constexpr uint32_t kLines = 1501, kPixels = 1500, kReference = 2;  // above the split
  // Each line holds kReference reference pixels ahead of kPixels picture pixels, three 16-bit
  // samples each.
  std::vector<uint16_t> samples(size_t{kLines} * (kPixels + kReference) * 3);
  // Multiplying by a large odd number and keeping bits above 16 scatters the samples over the
  // whole 16-bit range.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  const std::vector<uint16_t> before = samples;
  // The row stride in bytes is (kPixels + kReference) * 6: three channels of two bytes each.
  const PictureView view{reinterpret_cast<uint8_t*>(samples.data()), kLines, (kPixels + kReference) * 6, 2,
                         static_cast<int>(kReference)};
  ChannelTables t;
  for (int c = 0; c < 3; ++c) {
    t.table[c].resize(65536);
    // Each channel's table differs by c; the cast wraps, so v = 0 with c = 2 gives 65537, stored
    // as 1.
    for (uint32_t v = 0; v < 65536; ++v) t.table[c][v] = static_cast<uint16_t>(65535 - v + c);
  }
  ApplyTables(view, 0, kLines, t);
  double weights[3] = {0.25, 0.5, 0.25};
  std::vector<uint16_t> mixed = before;
  const PictureView mixed_view{reinterpret_cast<uint8_t*>(mixed.data()), kLines, (kPixels + kReference) * 6, 2,
                               static_cast<int>(kReference)};
  ApplyMixedTable(mixed_view, 0, kLines, weights, t);
  size_t wrong = 0, wrong_mix = 0;
  for (uint32_t y = 0; y < kLines; ++y) {
    for (uint32_t x = 0; x < kPixels + kReference; ++x) {
      const size_t i = (size_t{y} * (kPixels + kReference) + x) * 3;
      // The weights in 16-bit fixed point, with 32768 added to round: samples 100, 200, 300 give
      // 13139968 >> 16 = 200.
      const uint32_t mix = (16384u * before[i] + 32768u * before[i + 1] + 16384u * before[i + 2] + 32768) >> 16;
      for (int c = 0; c < 3; ++c) {
        // Reference pixels must keep their samples; only picture pixels go through the tables.
        const uint16_t want = x < kReference ? before[i + c] : t.table[c][before[i + c]];
        wrong += samples[i + c] != want;
        // The mixed pass looks up the channel mix in channel 0's table and writes that value to
        // all three channels.
        wrong_mix += mixed[i + c] != (x < kReference ? before[i + c] : t.table[0][mix]);
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(wrong_mix, 0u);
}

}  // namespace
}  // namespace lumbra::test
