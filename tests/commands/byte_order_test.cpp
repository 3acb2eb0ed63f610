/*
 * Tests the in-place byte swaps, the routines that switch each command block and record between
 * wire and host byte order, and the opcode-to-name lookup. For each conversion, the expected
 * result is built from a field list written in the test and compared with what the routine does.
 * The check also requires that applying a routine twice restores the original bytes. Routines that
 * take a typed record are wrapped so that they work on a plain byte buffer like the others.
 */
#include "commands/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace lumbra::test {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SwapBytes, ReversesInPlaceAtAnyOffset) {
  uint8_t b[7] = {0xAA, 0x03, 0xE9, 0x11, 0x22, 0x33, 0x44};
  // An odd offset shows that the swaps need no alignment.
  SwapBytes16(b + 1);  // odd offset
  EXPECT_EQ(Bytes(b, b + 7), (Bytes{0xAA, 0xE9, 0x03, 0x11, 0x22, 0x33, 0x44}));
  SwapBytes32(b + 3);
  EXPECT_EQ(Bytes(b, b + 7), (Bytes{0xAA, 0xE9, 0x03, 0x44, 0x33, 0x22, 0x11}));
  // Swapping again in reverse order restores the starting bytes.
  SwapBytes32(b + 3);
  SwapBytes16(b + 1);
  EXPECT_EQ(Bytes(b, b + 7), (Bytes{0xAA, 0x03, 0xE9, 0x11, 0x22, 0x33, 0x44}));
}

// Each conversion routine must swap exactly the fields the scanner's layouts
// name, no more and no fewer. The offsets below are the documented layouts,
// typed independently of the code.
struct Field {
  int offset;
  int width;
};

struct ConversionCase {
  const char* name;
  int size;
  std::function<void(uint8_t*)> convert;
  std::vector<Field> fields;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, SwapsExactlyTheListedFieldsAndIsItsOwnInverse) {
  const ConversionCase& c = GetParam();
  Bytes original(c.size);
  // Every byte holds a distinct value, 0x10 + i, so a swap of any extra or missing byte shows in
  // the comparison.
  for (int i = 0; i < c.size; ++i) original[i] = static_cast<uint8_t>(0x10 + i);
  Bytes expected = original;
  // For LengthCdb, bytes 7 and 8 (0x17, 0x18) are expected as 0x18, 0x17, and all other bytes stay
  // put.
  for (const Field& f : c.fields)
    std::reverse(expected.begin() + f.offset, expected.begin() + f.offset + f.width);

  Bytes converted = original;
  c.convert(converted.data());
  EXPECT_EQ(converted, expected);
  // A second conversion must undo the first, so each routine is its own inverse.
  c.convert(converted.data());
  EXPECT_EQ(converted, original);
}

template <typename Record>
std::function<void(uint8_t*)> On(void (*convert)(Record*)) {
  return [convert](uint8_t* b) {
    Record r;
    std::memcpy(&r, b, sizeof r);
    convert(&r);
    std::memcpy(b, &r, sizeof r);
  };
}

INSTANTIATE_TEST_SUITE_P(
    AllBlocksAndRecords, ConversionTest,
    ::testing::Values(
        ConversionCase{"LengthCdb", 10, ConvertLengthCdb, {{7, 2}}},
        ConversionCase{"MovePositionCdb", 10, ConvertMovePositionCdb, {{3, 2}}},
        ConversionCase{"ReadCdb", 10, ConvertReadCdb, {{4, 2}, {7, 2}}},
        ConversionCase{"ModeSelectData", 12, ConvertModeSelectData, {{8, 2}}},
        ConversionCase{"AfAeData", 8, ConvertAfAeData, {{4, 2}, {6, 2}}},
        ConversionCase{"InquiryExtended", 130, ConvertInquiryExtended,
                       {{5, 2}, {7, 2}, {10, 2}, {12, 2}, {14, 2}, {16, 2}, {18, 2}, {20, 4},
                        {24, 4}}},
        ConversionCase{"FilmStatus", 28, On(ConvertFilmStatus), {{2, 2}, {8, 2}, {10, 2}}},
        ConversionCase{"LampInfo", 10, On(ConvertLampInfo), {{1, 4}, {6, 4}}},
        ConversionCase{"ScanModeInfo", 38, On(ConvertScanModeInfo),
                       {{25, 2}, {27, 2}, {29, 2}, {31, 2}, {33, 2}, {35, 2}}},
        ConversionCase{"WindowInfo", 72, On(ConvertWindowInfo),
                       {{0, 2}, {6, 2}, {8 + 2, 2}, {8 + 4, 2}, {8 + 6, 4}, {8 + 10, 4},
                        {8 + 14, 4}, {8 + 18, 4}, {8 + 27, 2}, {8 + 30, 2}}},
        ConversionCase{"DataStatus", 28, On(ConvertDataStatus),
                       {{8, 4}, {12, 4}, {16, 4}, {20, 4}}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

TEST(OpcodeName, NamesEveryOpcodeOfTheTable) {
  const struct {
    int opcode;
    const char* name;
  } table[] = {
      {0x00, "TEST UNIT READY"},    {0x12, "INQUIRY"},
      {0x15, "MODE SELECT"},        {0x16, "RESERVE UNIT"},
      {0x17, "RELEASE UNIT"},       {0x1B, "SCAN"},
      {0x24, "SET WINDOW"},         {0x25, "GET WINDOW"},
      {0x28, "READ"},               {0x34, "GET DATA STATUS"},
      {0xD5, "GET SCAN MODE"},      {0xD6, "DEFINE SCAN MODE"},
      {0xD8, "SCAN FOR THUMBNAIL"}, {0xE0, "EXECUTE AF/AE"},
      {0xE1, "GET FILM STATUS"},    {0xE4, "CANCEL"},
      {0xE6, "MOVE POSITION"},      {0xE7, "SET LAMP"},
      {0xE8, "SET FRAME"},          {0xEA, "GET LAMP"},
      {0xF0, "SET WINDOW FOR THUMBNAIL"},
      {0xF1, "GET WINDOW FOR THUMBNAIL"},
      {0xF3, "0xF3"},
  };
  for (const auto& e : table) EXPECT_STREQ(OpcodeName(e.opcode), e.name) << e.opcode;
}

TEST(OpcodeName, OnlyTheLowByteCounts) {
  // Only the low byte is looked up: 0x100 gives 0x00 and 0x7F12 gives 0x12. For -1 the low byte is
  // ff, which is unlisted.
  EXPECT_STREQ(OpcodeName(0x100), "TEST UNIT READY");
  EXPECT_STREQ(OpcodeName(0x7F12), "INQUIRY");
  EXPECT_STREQ(OpcodeName(-1), "Unknown opcode ff");
}

TEST(OpcodeName, UnlistedOpcodesShareOneBuffer) {
  const char* first = OpcodeName(0x99);
  EXPECT_STREQ(first, "Unknown opcode 99");
  const char* second = OpcodeName(0x0A);
  // The same pointer comes back for both calls, and the second call overwrote the first text. A
  // caller must copy a name before the next unknown lookup.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Unknown opcode 0a");
}

}  // namespace
}  // namespace lumbra::test
