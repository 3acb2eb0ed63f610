// The channel's switches and progress record come from the settings it is
// bound to; unbound (as in this program, which has no settings record) they
// read as off. Every test runs in a process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "messages/settings.h"
#include "support/capture.h"
#include "support/run.h"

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

// Whether descriptor fd is open in this process.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// In a child that owns a terminal of its own (a pseudo-terminal as its
// controlling terminal), the library opens it for the Esc key; a host that
// sets its handles gets it closed unless it keeps it as its console.
TEST(Handles, AHostsHandlesCloseTheTerminalTheLibraryOpened) {
  RunResult r = RunInChild([] {
    if (setsid() < 0) return 10;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 11;
    const int slave = open(ptsname(master), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return 12;

    InitHandles();
    const int tty = console_input;
    if (tty < 0) return 13;
    SetHandles(0, tty, 1);  // kept as the console: still open
    if (!IsOpen(tty) || console_input != tty) return 14;
    SetHandles(0, -1, 1);  // replaced: closed
    if (IsOpen(tty) || console_input != -1) return 15;
    SetHandles(0, -1, 1);  // nothing left to close twice
    InitHandles();  // a new terminal descriptor, then closed again
    const int again = console_input;
    if (again < 0) return 16;
    SetHandles(0, -1, 1);
    return IsOpen(again) ? 17 : 0;
  });
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
}  // namespace lumbra::test
