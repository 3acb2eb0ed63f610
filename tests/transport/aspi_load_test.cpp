// Loading the ASPI manager: every way it can be refused, and what a usable
// one leaves behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "aspi_fake.h"
#include "support/capture.h"
#include "support/run.h"
#include "transport/aspi_transport.h"

namespace lumbra::test {
namespace {


void ExpectUnloaded() {
  EXPECT_FALSE(aspi.aspi_library);
  EXPECT_EQ(aspi.get_support_info, nullptr);
  EXPECT_EQ(aspi.send_command, nullptr);
  EXPECT_EQ(aspi.event.Get(), -1);
}

struct Refusal {
  const char* library;  // in the build folder, or an absolute path
  uint32_t support;     // what the scripted manager reports
  const char* message;
};

TEST(AspiLoad, EveryRefusalSaysWhyAndLeavesNothingLoaded) {
  const Refusal cases[] = {
      {"/nonexistent/libno_manager.so", 0, "ERROR: LoadLibrary: WNASPI32.DLL not found.\n"},
      {"libaspi_fake_none.so", 0, "ERROR: GetProcAddress: GetASPI32SupportInfo not found.\n"},
      {"libaspi_fake_info.so", 0, "ERROR: GetProcAddress: SendASPI32Command not found.\n"},
      {"libaspi_fake_both.so", SS_OLD_MANAGER << 8, "ERROR: Old ASPI manager.\n"},
      {"libaspi_fake_both.so", SS_ILLEGAL_MODE << 8,
       "ERROR: ASPI for Windows does not support real mode.\n"},
      {"libaspi_fake_both.so", SS_NO_ASPI << 8, "ERROR: Could not find the ASPI manager.\n"},
      {"libaspi_fake_both.so", SS_NO_ADAPTERS << 8, "ERROR: Error initializing ASPI.\n"},
      {"libaspi_fake_both.so", SS_FAILED_INIT << 8 | 2, "ERROR: Error initializing ASPI.\n"},
      // Only bits 8-15 are the status: adapters in the low byte change nothing.
      {"libaspi_fake_both.so", SS_OLD_MANAGER << 8 | 1, "ERROR: Old ASPI manager.\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    Fake().script(c.support, 0);
    const std::string path = c.library[0] == '/' ? c.library : BuildPath(c.library);
    setenv("LUMBRA_ASPI", path.c_str(), 1);
    int result = 0;
    EXPECT_EQ(CaptureStdout([&] { result = LoadAspi(); }), c.message);
    EXPECT_EQ(result, -1);
    ExpectUnloaded();
  }
}

TEST(AspiLoad, AUsableManagerGivesAFreshEventAndUnloadClearsAll) {
  Fake().Use(SS_COMP << 8 | 2, 0);
  aspi.host_adapter = 3;
  aspi.adapter_max_transfer = 77;
  int result = -1;
  EXPECT_EQ(CaptureStdout([&] { result = LoadAspi(); }), "");
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(aspi.aspi_library);
  EXPECT_NE(aspi.send_command, nullptr);
  ASSERT_GE(aspi.event.Get(), 0);
  EXPECT_EQ(aspi.host_adapter, 0);  // creating the event cleared the rest
  EXPECT_EQ(aspi.adapter_max_transfer, 0u);
  const int event = aspi.event.Get();
  EXPECT_EQ(UnloadAspi(), 0);
  ExpectUnloaded();
  EXPECT_EQ(fcntl(event, F_GETFD), -1);  // closed (nothing else opened since)
  EXPECT_EQ(UnloadAspi(), 0);  // a second unload is harmless
}

TEST(AspiLoad, TheDefaultManagerIsFoundBesideTheProgram) {
  // libaspi_sg.so sits in the build folder with this test; on a machine
  // tree without SCSI hosts it reports no adapters.
  TempDir sysfs;
  unsetenv("LUMBRA_ASPI");
  setenv("ASPI_SG_SYSFS", sysfs.path().c_str(), 1);
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = LoadAspi(); }), "ERROR: Error initializing ASPI.\n");
  EXPECT_EQ(result, -1);
  unsetenv("ASPI_SG_SYSFS");
}

TEST(AspiLoad, NoEventMeansNoTransport) {
  // In a child that has used up its descriptors once the manager is loaded
  // (the test holds it, so loading it again needs no descriptor).
  Fake().Use(SS_COMP << 8 | 1, 0);
  const RunResult child = RunInChild([] {
    rlimit limit{64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (dup(STDOUT_FILENO) >= 0) {
    }
    const int result = LoadAspi();
    return result == -1 && !aspi.aspi_library ? 0 : 1;
  });
  EXPECT_EQ(child.output, "ERROR: Could not create the event object.\n");
  EXPECT_EQ(child.exit_code, 0);
}

}  // namespace
}  // namespace lumbra::test
