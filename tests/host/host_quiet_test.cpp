// A host that loads liblumbra.so sees only the specified messages: none of
// the reasons and hints the program gives a person on standard error, and
// the course of its operations as specified, failures included.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/capture.h"
#include "support/library.h"
#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

TEST(HostQuiet, FailuresLeaveStandardErrorEmpty) {
  TempDir dir;
  const RunResult child = RunInChild([&] {
    const int err = memfd_create("stderr", MFD_CLOEXEC);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(dir.path().c_str()) != 0) return 10;
    void* lib = LoadBuildLibrary("liblumbra.so");
    auto boj = Function<int (*)()>(lib, "LUM_BOJ");
    auto eoj = Function<int (*)()>(lib, "LUM_EOJ");
    auto word = Function<int (*)(const char*)>(lib, "LUM_ProcessWord");
    auto load = Function<int (*)(const char*)>(lib, "lumk_LoadCalInfo");
    auto dump = Function<int (*)(const char*)>(lib, "lumk_DumpCalInfo");
    auto thumbnail = Function<int (*)(const char*)>(lib, "LUM_Thumbnail");
    if (!boj || !eoj || !word || !load || !dump || !thumbnail) return 11;

    // No scanner anywhere: the program would say what it searched.
    UseNoScanner();
    if (boj() != -1) return 12;
    eoj();
    SetEnvironment(FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=pos"}));
    if (boj() != 0) return 13;
    for (const char* w : {"bogus", "scan", "9", "speed"}) word(w);  // unknown, no such frame
    load("/nonexistent/cal");
    dump("-Lumbra.cal");
    // A folder that does not exist: the host's scan runs its specified
    // course and fails at the write.
    thumbnail("/nonexistent/-T00+.tif");
    eoj();

    const std::string said = TakeWritten(err);
    std::printf("stderr: [%s]\n", said.c_str());
    return said.empty() ? 0 : 1;
  }, ReportingRun());
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("stderr: []\n"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("--Token: bogus\r\n"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("/nonexistent/cal  open failed\r\n"), std::string::npos);
  EXPECT_NE(child.output.find("TIFF file (/nonexistent/-T00.tif) create failed !!!\r\n"),
            std::string::npos)
      << child.output;
}

}  // namespace
}  // namespace lumbra::test
