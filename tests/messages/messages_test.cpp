// The channel's switches and progress record come from the settings it is
// bound to; unbound (as in this program, which has no settings record) they
// read as off. Every test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "messages/settings.h"
#include "support/capture.h"

namespace lumbra::test {
namespace {

TEST(MessageSettings, UnboundTheSwitchesAreOff) {
  console_input = -1;  // no key: a prompt would end as if Esc were pressed
  OutputCapture out;
  ProgressMessage("Reading %d%%\r", 5);
  EXPECT_FALSE(StepPoint());
  ProgressBegin("Tuning");
  ProgressValue(40);
  ProgressEnd();
  EXPECT_EQ(out.Take(), "");
  EXPECT_EQ(BoundMessageSettings().progress->value, 101);
}

Progress seen;
int calls = 0;
void Record(void* p) {
  seen = *static_cast<Progress*>(p);
  ++calls;
}

TEST(MessageSettings, BoundTheChannelReadsTheRecord) {
  console_input = -1;
  int32_t show_progress = 1, step = 0;
  Progress record{};
  BindMessageSettings({&show_progress, &step, &record});
  OutputCapture out;
  ProgressMessage("Reading %d%%\r", 5);
  EXPECT_EQ(out.Take(), "Reading 5%\r");
  show_progress = 0;
  ProgressMessage("Reading %d%%\r", 6);
  EXPECT_EQ(out.Take(), "");

  progress_function = Record;
  record.callback = 1;
  ProgressBegin("Tuning");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(std::string(seen.title), "Tuning");
  EXPECT_EQ(std::string(record.title), "Tuning");
  EXPECT_EQ(record.value, -1);

  step = 1;  // a prompt without a key ends the operation
  EXPECT_TRUE(StepPoint());
  EXPECT_EQ(out.Take(), "--- \r\n");
  abort_flag = 0;
  progress_function = nullptr;
}

}  // namespace
}  // namespace lumbra::test
