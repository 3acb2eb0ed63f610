// Frame words: what parses, what is refused, and how a list meets a holder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/frame_list.h"

namespace lumbra::test {
namespace {

struct Parsed {
  const char* word;
  FrameWord kind;
  int number;
  std::vector<int> frames;
};

// Each word parses into a fresh FrameList. number is compared only for kNumber words, while frames
// is checked for every kind and stays empty for numbers and ALL. An over-long number such as
// 99999999999 saturates at 2147483647, and list parts keep the order written, so 6,1-2 gives 6, 1,
// 2.
TEST(FrameList, ParsesNumbersAllRangesAndLists) {
  const Parsed cases[] = {
      {"2", FrameWord::kNumber, 2, {}},
      {"0", FrameWord::kNumber, 0, {}},
      {"-3", FrameWord::kNumber, -3, {}},
      {"+4", FrameWord::kNumber, 4, {}},
      {"99999999999", FrameWord::kNumber, 2147483647, {}},
      {"ALL", FrameWord::kAll, 0, {}},
      {"2-5", FrameWord::kList, 0, {2, 3, 4, 5}},
      {"1,3,6", FrameWord::kList, 0, {1, 3, 6}},
      {"6,1-2", FrameWord::kList, 0, {6, 1, 2}},
      {"4-4", FrameWord::kList, 0, {4}},
  };
  for (const Parsed& c : cases) {
    FrameList list;
    ASSERT_EQ(ParseFrameList(c.word, &list), 0) << c.word;
    EXPECT_EQ(list.kind, c.kind) << c.word;
    if (c.kind == FrameWord::kNumber) {
      EXPECT_EQ(list.number, c.number) << c.word;
    }
    EXPECT_EQ(list.frames, c.frames) << c.word;
  }
}

TEST(FrameList, RefusesWordsThatAreNoFrames) {
  for (const char* word : {"", "2x", "x2", "1-", "-", "3-1", "1,,2", "1,", ",1", "0-2", "1-100", "1.5",
                           "all,2", "2 ", "--1", "one"}) {
    FrameList list;
    // A refused word must leave the list untouched; 77 is set beforehand so that any write by the
    // parser shows.
    list.number = 77;
    EXPECT_EQ(ParseFrameList(word, &list), -1) << word;
    EXPECT_EQ(list.number, 77) << word;
  }
  EXPECT_EQ(ParseFrameList(nullptr, nullptr), -1);
}

// The same frames vector is reused across calls, so a failing resolve must empty it rather than
// keep the last result; the reason names the first frame past the holder's count.
TEST(FrameList, ResolvesAgainstTheHolder) {
  std::vector<int> frames;
  std::string reason;
  FrameList list;
  ASSERT_EQ(ParseFrameList("all", &list), 0);
  ASSERT_EQ(ResolveFrames(list, 4, &frames, &reason), 0);
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4}));

  ASSERT_EQ(ParseFrameList("3,1-3", &list), 0);
  ASSERT_EQ(ResolveFrames(list, 6, &frames, &reason), 0);
  EXPECT_EQ(frames, (std::vector<int>{3, 1, 2})) << "repeats are scanned once";

  ASSERT_EQ(ParseFrameList("2-5", &list), 0);
  EXPECT_EQ(ResolveFrames(list, 4, &frames, &reason), -1);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(reason, "frame 5: the holder has frames 1 to 4");

  EXPECT_EQ(ResolveFrames(list, 0, &frames, &reason), -1);
  EXPECT_EQ(reason, "the scanner has no film holder");
}

}  // namespace
}  // namespace lumbra::test
