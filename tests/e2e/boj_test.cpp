// The begin of job as the program runs it: which transport, which commands
// in which order, and what is said, on the virtual scanner's two front ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

// The command blocks the device executed, one hex string each ("E4 00 ...").
std::vector<std::string> Commands(const std::string& log_path) {
  std::ifstream in(log_path);
  std::vector<std::string> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cmd ", 0) != 0) continue;
    size_t end = line.find(" none");
    if (end == std::string::npos) end = line.find(" in ");
    if (end == std::string::npos) end = line.find(" out ");
    blocks.push_back(line.substr(4, end - 4));
  }
  return blocks;
}

std::vector<std::string> Opcodes(const std::vector<std::string>& blocks) {
  std::vector<std::string> ops;
  for (const std::string& b : blocks) ops.push_back(b.substr(0, 2));
  return ops;
}

// The begin of job's commands after the ones that find the scanner; the
// readiness poll collapsed to one TEST UNIT READY.
std::vector<std::string> Collapse(std::vector<std::string> ops, int* polls) {
  std::vector<std::string> out;
  *polls = 0;
  for (const std::string& op : ops) {
    if (op == "00") {
      if (++*polls > 1) continue;
    }
    out.push_back(op);
  }
  return out;
}

const std::vector<std::string> kBojAndEject = {"E4", "00", "E1", "EA", "D5", "D6",
                                               "25", "24", "E6", "E6"};
// The libusb carrier finds the scanner by its USB numbers alone; the begin
// of job asks for its INQUIRY answer last, for the pictures' Make and Model.
const std::vector<std::string> kLibusbBojAndEject = {"E4", "00", "E1", "EA", "D5", "D6",
                                                     "25", "24", "12", "E6", "E6"};

TEST(BeginOfJob, OverUsbInItsOrder) {
  TempDir dir;
  std::string log = dir.path() + "/device.log";
  // Not ready for its first three polls.
  auto r = RunProgram({"eject"}, dir.path(), nullptr,
                      VirtualScanner(Carrier::kUsb, {"VSCAN_LOG=" + log,
                                                     "VSCAN_FAULTS=sense=00/02/04/01@1,"
                                                     "sense=00/02/04/01@2,sense=00/02/04/01@3"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output.rfind("Using LibUSB for scanner access\n", 0), 0u) << r.output;
  std::vector<std::string> blocks = Commands(log);
  int polls = 0;
  EXPECT_EQ(Collapse(Opcodes(blocks), &polls), kLibusbBojAndEject);
  EXPECT_EQ(polls, 4);
  // DEFINE SCAN MODE: speed 2, bytes 6-14, 20, 21 and 37 cleared.
  std::ifstream in(log);
  std::string line, define;
  while (std::getline(in, line))
    if (line.rfind("cmd D6", 0) == 0) define = line;
  EXPECT_NE(define.find("out 38"), std::string::npos) << define;
  // The two moves of eject.
  EXPECT_EQ(blocks[blocks.size() - 2].substr(0, 8), "E6 00 00");
  EXPECT_EQ(blocks.back().substr(0, 8), "E6 01 01");
}

TEST(BeginOfJob, OverAspiWhenNoUsbScannerAnswers) {
  struct Case {
    const char* bus;
    const char* found;  // the scanner line, or null
    int exit_code;
  } cases[] = {
      // Found by the second search, which starts at adapter 0.
      {"8;8:2=scanner", "1:2:0 Scanner CANON   IX-40015G       ", 0},
      {"8;8:5=scanner", "1:5:0 Scanner CANON   IX-40015G       ", 0},
      // Another scanner of the same type is passed over.
      {"8:1=6/CANON/IX-99999X,3=scanner", "0:3:0 Scanner CANON   IX-40015G       ", 0},
      {"8:1=6/CANON/IX-99999X", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bus);
    TempDir dir;
    std::string log = dir.path() + "/device.log";
    auto r = RunProgram({"eject"}, dir.path(), nullptr,
                        VirtualScanner(Carrier::kAspi, {"VSCAN_LOG=" + log,
                                                        std::string("VSCAN_BUS=") + c.bus}));
    EXPECT_EQ(r.exit_code, c.exit_code);
    if (!c.found) {
      EXPECT_EQ(r.output, "Scanner not found\r\n");
      continue;
    }
    EXPECT_EQ(r.output.rfind(c.found, 0), 0u) << r.output;
    EXPECT_NE(r.output.find("\r\n  MaxTransfer  = 65536\r\n--Token: eject\r\n"), std::string::npos)
        << r.output;
    std::vector<std::string> ops = Opcodes(Commands(log));
    ASSERT_FALSE(ops.empty());
    // The search's INQUIRY commands come first.
    while (!ops.empty() && ops.front() == "12") ops.erase(ops.begin());
    int polls = 0;
    EXPECT_EQ(Collapse(ops, &polls), kBojAndEject);
  }
}

TEST(BeginOfJob, AspiPollsUntilReadyAndShowsTheAdaptersOwnLimit) {
  TempDir dir;
  std::string log = dir.path() + "/device.log";
  auto r = RunProgram({"home"}, dir.path(), nullptr,
                      VirtualScanner(Carrier::kAspi,
                                     {"VSCAN_LOG=" + log, "VSCAN_BUS=8@131072:2=scanner",
                                      "VSCAN_FAULTS=sense=00/02/04/01@1,sense=00/02/04/01@2"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.output.find("  MaxTransfer  = 131072\r\n"), std::string::npos) << r.output;
  int polls = 0;
  Collapse(Opcodes(Commands(log)), &polls);
  EXPECT_EQ(polls, 3);
}

// The README's try-out on a scanner that is still starting up: the poll
// pauses between tries, so a start-up costs a bounded number of them, and
// their refusals show as one sense line and the count of its repeats.
TEST(BeginOfJob, TheWaitForTheScannerIsQuiet) {
  const std::string not_ready_usb = "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 01\n";
  const std::string not_ready_aspi =
      "SENSE: NOT READY - LOGICAL UNIT IS IN PROCESS OF BECOMING READY\n";
  std::string five_refusals = "VSCAN_FAULTS=";
  for (int i = 1; i <= 5; ++i) five_refusals += "sense=00/02/04/01@" + std::to_string(i) + ",";
  five_refusals.pop_back();
  struct Case {
    const char* name;
    Carrier carrier;
    std::string setting;
    std::vector<std::string> words;
    const std::string& sense;
    int least, most;  // repeats after the line
  } cases[] = {
      // 20 s of start-up at 50 ms a try: at most 400 tries however fast the
      // machine (without a pause they were hundreds of thousands).
      {"UsbStartUp", Carrier::kUsb, "VSCAN_STARTUP_MS=20000", {"thumb"}, not_ready_usb, 1, 401},
      {"AspiStartUp", Carrier::kAspi, "VSCAN_STARTUP_MS=20000", {"home"}, not_ready_aspi, 1, 401},
      // Refused five times, then ready: the count is exact.
      {"UsbFiveRefusals", Carrier::kUsb, five_refusals, {"home"}, not_ready_usb, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto r = RunProgram(c.words, dir.path(), nullptr, FastScanner(c.carrier, {c.setting}));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_LT(Count(r.output, "\n"), 100) << r.output.substr(0, 2000);
    EXPECT_EQ(Count(r.output, c.sense), 1) << r.output.substr(0, 2000);
    const size_t at = r.output.find(c.sense);
    ASSERT_NE(at, std::string::npos);
    // The count comes on the next line, before anything else.
    const size_t from = at + c.sense.size();
    const std::string next = r.output.substr(from, r.output.find('\n', from) - from);
    int repeats = -1;
    char unit[8] = "";
    ASSERT_EQ(std::sscanf(next.c_str(), "sense repeated %d %7s", &repeats, unit), 2) << next;
    EXPECT_STREQ(unit, repeats == 1 ? "time" : "times");
    EXPECT_GE(repeats, c.least);
    EXPECT_LE(repeats, c.most);
    EXPECT_EQ(Count(r.output, "sense repeated"), 1) << r.output;
  }
}

TEST(BeginOfJob, WithoutAnyCarrierTheFirstCommandEndsTheProcess) {
  TempDir dir;
  auto r = RunProgram({"raw", "eject", "tif-"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, std::string(kNoScanner) +
                          "--Token: raw\r\n--Token: eject\r\nNo transport for lumbra SCSI I/O\n");
}

}  // namespace
}  // namespace lumbra::test
