/*
 * These tests cover progress reporting through the host callback, message output and its cuts, the
 * abort flag and the handle getters and setters. Record copies each Progress it is handed into the
 * file-wide list seen. ProgressTest restores the defaults, clears seen and installs Record before
 * each test, then removes the callback afterwards. From the expectations, value is -1 until a
 * percentage is given, and each change is passed on once. The end reports 101 if any percentage
 * was given and 102 if none was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/globals.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "support/capture.h"

namespace lumbra::test {
namespace {

struct Seen {
  std::string title, text;
  int value;
};
// Shared by every ProgressTest; SetUp clears it, so each test sees only its own calls.
std::vector<Seen> seen;

void Record(void* p) {
  auto* progress = static_cast<Progress*>(p);
  seen.push_back({progress->title, progress->text, progress->value});
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    seen.clear();
    // Installing the callback returns the same address as LUM_GlobalsLoc.
    EXPECT_EQ(LUM_SetCallback(Record), LUM_GlobalsLoc());
  }
  void TearDown() override { LUM_SetCallback(nullptr); }
};

// Begin, text, repeated text: -1 three times; 50, repeated 50 dropped, 51; the end gives 101, so
// six calls in all.
TEST_F(ProgressTest, ValuesReachTheCallbackOncePerChange) {
  ProgressBegin("Tuning");
  ProgressText("Shutters");
  ProgressText("Shutters");  // the same text still counts as a new stage
  ProgressValue(50);
  ProgressValue(50);
  ProgressValue(51);
  ProgressEnd();
  const std::vector<int> values = {-1, -1, -1, 50, 51, 101};
  ASSERT_EQ(seen.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(seen[i].value, values[i]) << i;
  EXPECT_EQ(seen[0].title, "Tuning");
  EXPECT_EQ(seen[0].text, "");
  EXPECT_EQ(seen[1].text, "Shutters");
}

// No percentage was ever given, so the end reports 102 rather than 101.
TEST_F(ProgressTest, EndWithoutPercentageIs102) {
  ProgressBegin("Thumbnail");
  ProgressText("Reading");
  ProgressEnd();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().value, 102);
}

// A percentage of 0 still counts, so the end reports 101.
TEST_F(ProgressTest, ZeroPercentCountsAsReported) {
  ProgressBegin("Scan frame 1");
  ProgressValue(0);
  ProgressEnd();
  EXPECT_EQ(seen.back().value, 101);
}

// A thumbnail's last stage text comes after its last percentage.
TEST_F(ProgressTest, TextAfterPercentagesStillEnds101) {
  ProgressBegin("Thumbnail");
  ProgressValue(100);
  ProgressText("** File -Thumb00.tif created\r\n");
  ProgressEnd();
  EXPECT_EQ(seen.back().value, 101);
  // The next operation starts afresh.
  ProgressBegin("Tuning");
  ProgressText("Shutters");
  ProgressEnd();
  EXPECT_EQ(seen.back().value, 102);
}

// Without a callback, value is still kept in g.progress, and the callback is stored as 0.
TEST_F(ProgressTest, RemovedCallbackIsNotCalled) {
  LUM_SetCallback(nullptr);
  EXPECT_EQ(g.progress.callback, 0u);
  ProgressBegin("Tuning");
  ProgressValue(10);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(g.progress.value, 10);
}

// The title is cut to 31 characters and the text to 63, each still ending in a terminator.
TEST_F(ProgressTest, LongTitleAndTextStayInTheirFields) {
  LUM_SetCallback(nullptr);
  g.progress.callback = 0;
  std::string long_text(500, 'x');
  ProgressBegin(long_text.c_str());
  EXPECT_EQ(std::string(g.progress.title), std::string(31, 'x'));
  ProgressText(long_text.c_str());
  EXPECT_EQ(std::string(g.progress.text), std::string(63, 'x'));
  EXPECT_EQ(g.progress.value, -1);
  EXPECT_EQ(g.progress.callback, 0u);
}

// A 1000-character name is cut so the whole message is 255 bytes, and its last two bytes are still
// the line end.
TEST(Messages, LongNamesAreCutToTheBuffer) {
  OutputCapture out;
  std::string name(1000, 'n');
  Message("** File %s created\r\n", name.c_str());
  std::string got = out.Take();
  EXPECT_EQ(got.size(), 255u);
  EXPECT_EQ(got.substr(0, 8), "** File ");
  EXPECT_EQ(got.substr(253), "\r\n");  // the line end survives the cut
}

// With output_handle at -1 both calls must return without writing; the test only checks that
// nothing fails.
TEST(Messages, NullOutputDropsEverything) {
  int saved = output_handle;
  output_handle = -1;
  Message("nothing %d\r\n", 1);
  WriteMessage("nothing\r\n");
  output_handle = saved;
  SUCCEED();
}

// Only the line written while g.show_progress is 1 appears.
TEST(Messages, ProgressLinesOnlyWithShowProgress) {
  OutputCapture out;
  g.show_progress = 1;
  ProgressMessage("Reading %d%%\r", 5);
  g.show_progress = 0;
  ProgressMessage("Reading %d%%\r", 6);
  EXPECT_EQ(out.Take(), "Reading 5%\r");
}

// With console_input at -1 no key is read. Once set, the abort stays for every CheckAbort and
// StepPoint until the next processed word clears it.
TEST(Abort, FlagStaysUntilTheNextWord) {
  OutputCapture out;
  int saved = console_input;
  console_input = -1;
  abort_flag = 0;
  EXPECT_FALSE(CheckAbort());
  LUM_SetAbort();
  EXPECT_TRUE(CheckAbort());
  EXPECT_TRUE(CheckAbort());
  g.step = 0;
  EXPECT_TRUE(StepPoint());
  EXPECT_EQ(LUM_ProcessWord("nothing"), 0);
  EXPECT_FALSE(CheckAbort());
  console_input = saved;
}

// Handles come back in the order they were set (input, console, output), and the originals are put
// back afterwards.
TEST(Handles, GetAndSetInOrder) {
  int in, con, out;
  LUM_GetHandles(&in, &con, &out);
  LUM_SetHandles(10, 11, 12);
  int a, b, c;
  LUM_GetHandles(&a, &b, &c);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 11);
  EXPECT_EQ(c, 12);
  LUM_SetHandles(in, con, out);
}

}  // namespace
}  // namespace lumbra::test
