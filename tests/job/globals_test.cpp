/*
 * Checks the shared record g: what SetDefaults writes over old contents, the 8-bit output tables,
 * the depth and device-code helpers, the nested debug switch, and that the host header's record
 * matches the library's. Fixture tests start from SetDefaults(65536, 7); the others set the state
 * they read themselves.
 */
#include "commands/trace.h"
#include "job/globals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "lumbra.h"

namespace lumbra::test {
namespace {

class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(65536, 7); }
};

TEST_F(GlobalsTest, DefaultsAfterReset) {
  // Filling g with 0xAB and setting debug shows that SetDefaults writes every field, not only
  // those it gives a value, and resets debug as well.
  std::memset(&g, 0xAB, sizeof g);  // whatever was there before
  debug = 1;
  // A request of 1 << 20 bytes comes back as 65536 in max_transfer, while data event 9 is stored
  // as given.
  SetDefaults(1u << 20, 9);
  uint32_t size;
  std::memcpy(&size, &g, 4);
  EXPECT_EQ(size, 229484u);
  EXPECT_EQ(g.show_progress, 1);
  EXPECT_EQ(g.tif, 1);
  EXPECT_EQ(g.step | g.testing | g.neg_mode | g.ae | g.raw | g.export_ | g.dark, 0);
  EXPECT_EQ(g.max_transfer, 65536u);  // capped
  EXPECT_EQ(g.data_event, 9);
  const int32_t gain[3] = {47, 36, 36}, offset[3] = {-25, -8, -5}, shutter[3] = {750, 352, 235};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(g.gain[c], gain[c]);
    EXPECT_EQ(g.offset[c], offset[c]);
    EXPECT_EQ(g.shutter[c], shutter[c]);
    EXPECT_EQ(g.boost[c], 256);
  }
  EXPECT_EQ(g.in_bits, 14);
  EXPECT_EQ(g.speed, 2);
  EXPECT_EQ(g.frame_setting, 0);
  EXPECT_EQ(g.debug_stack, 0);
  EXPECT_EQ(g.max_shutter, 890);
  EXPECT_EQ(g.ae_speed, 2);
  EXPECT_EQ(g.first_sample, 120);
  EXPECT_EQ(g.out_table, 0u);
  EXPECT_STREQ(g.raw_name, "-Raw0000+.dat");
  EXPECT_STREQ(g.scan_name, "-Scan000+.tif");
  EXPECT_STREQ(g.thumb_name, "-Thumb00+.tif");
  EXPECT_NE(g.current_dir[0], '\0');
  EXPECT_EQ(debug, 0);
  for (int k = 0; k < kPixelCalEntries; ++k) {
    ASSERT_EQ(g.pixel_cal[k].offset, 0) << k;
    ASSERT_EQ(g.pixel_cal[k].multiplier, 16384) << k;
  }
  // Fields with no default are cleared, not left as they were.
  const uint8_t* fs = reinterpret_cast<const uint8_t*>(&g.film_status);
  for (size_t i = 0; i < sizeof g.film_status; ++i) EXPECT_EQ(fs[i], 0) << i;
  EXPECT_EQ(g.progress.value, 0);
  EXPECT_EQ(g.progress.callback, 0u);
  EXPECT_EQ(g.progress.title[0], '\0');
}

TEST_F(GlobalsTest, SmallMaxTransferIsKept) {
  SetDefaults(32768, -1);
  EXPECT_EQ(g.max_transfer, 32768u);
}

// At every sampled input out8i is 255 minus out8. out8 first reaches 1 at 9 and 255 at 65536 - 544
// = 64992.
TEST_F(GlobalsTest, OutputTableSamples) {
  const struct {
    int v, out;
  } cases[] = {{0, 0},    {8, 0},      {9, 1},      {100, 8},    {256, 15},
               {1000, 33}, {4096, 68}, {16384, 133}, {32768, 184}, {65535, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(g.out8[c.v], c.out) << "out8[" << c.v << "]";
    EXPECT_EQ(g.out8i[c.v], 255 - c.out) << "out8i[" << c.v << "]";
  }
  // 255 fills exactly the last 544 entries, and the table never falls.
  EXPECT_EQ(g.out8[65536 - 544], 255);
  EXPECT_EQ(g.out8[65536 - 545], 254);
  for (int v = 1; v < 65536; ++v) ASSERT_GE(g.out8[v], g.out8[v - 1]) << v;
}

// A toe divisor of 0 yields a byte-for-byte identical out8 to a divisor of 2.
TEST_F(GlobalsTest, ToeDivisorBelowTwoCountsAsTwo) {
  BuildOutputTables(2.2, 0);
  uint8_t zero[65536];
  std::memcpy(zero, g.out8, sizeof zero);
  BuildOutputTables(2.2, 2);
  EXPECT_EQ(std::memcmp(zero, g.out8, sizeof zero), 0);
}

// Cases run in order on the same state: the refused 12 and 0 return -1 and leave the 16-bit
// settings of the case before them, so reordering the cases changes the expectations.
TEST_F(GlobalsTest, InputDepthCodes) {
  const struct {
    int bits, set_result, in_bits, transfer, depth;
  } cases[] = {
      {8, 0, 8, 8, 3}, {14, 0, 14, 16, 0}, {16, 0, 16, 16, 2}, {12, -1, 16, 16, 2}, {0, -1, 16, 16, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetInBits(c.bits), c.set_result) << c.bits;
    EXPECT_EQ(InBits(), c.in_bits) << c.bits;
    EXPECT_EQ(TransferBits(), c.transfer) << c.bits;
    EXPECT_EQ(DepthCode(), c.depth) << c.bits;
  }
}

// A negative value becomes 256 plus its magnitude, so -25 gives 281; magnitudes above 255 saturate
// at 511 for negatives and 255 for positives.
TEST(Codes, OffsetCode) {
  const struct {
    int v, code;
  } cases[] = {{-300, 511}, {-255, 511}, {-25, 281}, {-1, 257}, {0, 0}, {255, 255}, {300, 255}};
  for (const auto& c : cases) EXPECT_EQ(OffsetCode(c.v), c.code) << c.v;
}

// Codes outside 0 to 63, such as -1 and 64, give 0 percent.
TEST(Codes, AnalogueGainPercent) {
  const struct {
    int code, percent;
  } cases[] = {{-1, 0}, {0, 100}, {36, 189}, {47, 261}, {63, 580}, {64, 0}};
  for (const auto& c : cases) EXPECT_EQ(AnalogueGainPercent(c.code), c.percent) << c.code;
}

// PushDebug saves the current debug on g.debug_stack and sets the new value; PopDebug restores the
// saved value and returns it. Traced: debug 1, push 0, 1, 0, so pops return 1, 0, 1 and leave
// debug 1 with the stack empty.
TEST(Debug, PushAndPopNest) {
  g.debug_stack = 0;
  debug = 1;
  PushDebug(0);
  EXPECT_EQ(debug, 0);
  PushDebug(1);
  PushDebug(0);
  EXPECT_EQ(PopDebug(), 1);
  EXPECT_EQ(PopDebug(), 0);
  EXPECT_EQ(PopDebug(), 1);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(g.debug_stack, 0);
}

// Thirty-two nested pushes must all come back in reverse order, each pop returning the debug value
// saved at its level.
TEST(Debug, ThirtyTwoLevels) {
  g.debug_stack = 0;
  for (int level = 0; level < 32; ++level) {
    debug = level % 3 == 0;
    PushDebug(level % 2);
  }
  for (int level = 31; level >= 0; --level) EXPECT_EQ(PopDebug(), level % 3 == 0 ? 1 : 0) << level;
}

// LumbraGlobals from the host header must match Globals in every listed field offset and in total
// size, so a field added or moved in one breaks this test until the other follows.
TEST(Layout, HostHeaderMatchesRecord) {
#define SAME(field) EXPECT_EQ(offsetof(LumbraGlobals, field), offsetof(Globals, field)) << #field
  SAME(size); SAME(show_progress); SAME(step); SAME(testing); SAME(neg_mode); SAME(ae);
  SAME(raw); SAME(tif); SAME(export_); SAME(dark); SAME(film_status); SAME(lamp);
  SAME(scan_mode); SAME(window); SAME(max_transfer); SAME(data_event); SAME(gain);
  SAME(offset); SAME(shutter); SAME(in_bits); SAME(boost); SAME(speed); SAME(frame_setting);
  SAME(debug_stack); SAME(max_shutter); SAME(ae_speed); SAME(first_sample); SAME(scan_record);
  SAME(pixel_cal); SAME(out8); SAME(out8i); SAME(out_table); SAME(current_dir); SAME(raw_name);
  SAME(scan_name); SAME(thumb_name); SAME(progress.title); SAME(progress.text);
  SAME(progress.value); SAME(progress.callback);
#undef SAME
  EXPECT_EQ(sizeof(LumbraGlobals), sizeof(Globals));
}

// OutTable gives a table only for kOutTable8 and kOutTable8i; any other value, including 0, yields
// nullptr.
TEST(OutTable, SelectsByOffset) {
  g.out_table = kOutTable8;
  EXPECT_EQ(OutTable(), g.out8);
  g.out_table = kOutTable8i;
  EXPECT_EQ(OutTable(), g.out8i);
  g.out_table = 12345;  // a host's stray value
  EXPECT_EQ(OutTable(), nullptr);
  g.out_table = 0;
  EXPECT_EQ(OutTable(), nullptr);
}

}  // namespace
}  // namespace lumbra::test
