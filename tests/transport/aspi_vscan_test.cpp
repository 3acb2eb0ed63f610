// The carrier against the virtual scanner's ASPI manager: the search over
// simulated buses, sense on failure, and scan data through the exchange.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aspi_fake.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "support/capture.h"
#include "support/run.h"
#include "support/virtual_scanner.h"
#include "transport/aspi_transport.h"
#include "transport/exchange.h"

namespace lumbra::test {
namespace {


// Every CANCEL the scanner refuses, with ILLEGAL REQUEST / INVALID FIELD IN CDB.
constexpr const char* kFaults = "sense=E4/05/24/00";

class AspiVscanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_dir_ = new TempDir;
    SetEnvironment(VirtualScanner(Carrier::kAspi,
                                  {"VSCAN_LAMP_ON=100", std::string("VSCAN_FAULTS=") + kFaults,
                                   "VSCAN_LOG=" + log_dir_->path() + "/device.log"}));
    debug = 0;
  }
  static void TearDownTestSuite() { delete log_dir_; }
  void TearDown() override {
    UnloadAspi();
    ExecScsi = NoTransport;
  }

  // Loads the manager on a bus and sets the search start.
  void Load(const char* bus, int adapter = 0, int target = 0) {
    setenv("VSCAN_BUS", bus, 1);
    ASSERT_EQ(LoadAspi(), 0);
    aspi.host_adapter = static_cast<uint8_t>(adapter);
    aspi.scsi_target = static_cast<uint8_t>(target);
    aspi.lun = 0;
  }
  int FindScanner(bool rescan = false) {
    int result = -1;
    search_output_ = CaptureStdout([&] { result = FindAspiDevice(6, "CANON", "IX-40015G", rescan); });
    return result;
  }
  static std::string Log() {
    std::ifstream in(log_dir_->path() + "/device.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static TempDir* log_dir_;
  std::string search_output_;
};

TempDir* AspiVscanTest::log_dir_ = nullptr;

struct SearchCase {
  const char* bus;
  int from_adapter, from_target;
  bool rescan;
  int result, adapter, target;
  uint32_t max_transfer;
};

TEST_F(AspiVscanTest, SearchFindsTheScannerWhereItSits) {
  const SearchCase cases[] = {
      {"8:2=scanner", 0, 0, false, 0, 0, 2, 65536},
      {"8:2=scanner", 0, 0, true, 0, 0, 2, 65536},
      {"8;8@131072:0=scanner", 0, 0, false, 0, 1, 0, 131072},
      {"8;8:5=scanner", 0, 0, false, 0, 1, 5, 65536},
      // Another CANON device of type 6 comes first and is passed over.
      {"8:1=6/CANON/IX-99999X,3=scanner", 0, 0, false, 0, 0, 3, 65536},
      // The right names on a device of another type are not the scanner.
      {"8:1=3/CANON/IX-40015G,4=scanner", 0, 0, false, 0, 0, 4, 65536},
      // A start past the scanner's target on its adapter misses it.
      {"8:2=scanner", 0, 3, false, 256 + SS_INVALID_HA, 1, 0, 65536},
      // Two adapters, searched from the third: the first inquiry fails.
      {"8;8:2=scanner", 2, 0, false, 385, 2, 0, 0},
      {"8:2=3/CANON/IX-40015G", 0, 0, false, 385, 1, 0, 65536},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.bus) + " from " + std::to_string(c.from_adapter));
    Load(c.bus, c.from_adapter, c.from_target);
    EXPECT_EQ(FindScanner(c.rescan), c.result);
    EXPECT_EQ(search_output_, "");
    EXPECT_EQ(aspi.host_adapter, c.adapter);
    EXPECT_EQ(aspi.scsi_target, c.target);
    if (c.result == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(aspi.inquiry_data) + 8, 24),
                "CANON   IX-40015G       ");
      EXPECT_EQ(aspi.adapter_max_transfer, c.max_transfer);
    }
    UnloadAspi();
  }
}

TEST_F(AspiVscanTest, TheSecondOfTheJobsPassesFindsTheScannerOnAdapterOne) {
  Load("8;8:1=scanner", 2, 0);
  EXPECT_EQ(FindScanner(), 385);
  aspi.host_adapter = 0;
  aspi.scsi_target = 0;
  aspi.lun = 0;
  EXPECT_EQ(FindScanner(), 0);
  EXPECT_EQ(aspi.host_adapter, 1);
  EXPECT_EQ(aspi.scsi_target, 1);
}

TEST_F(AspiVscanTest, EveryTargetBeforeTheScannerIsAskedInOrder) {
  const size_t before = Log().size();
  Load("8;8:5=scanner");
  ASSERT_EQ(FindScanner(), 0);
  std::istringstream lines(Log().substr(before));
  std::string line, asked;
  while (std::getline(lines, line))
    if (line.rfind("aspi devtype ", 0) == 0) asked += line.substr(13, line.find(' ', 13) - 13) + " ";
  EXPECT_EQ(asked, "0:0:0 0:1:0 0:2:0 0:3:0 0:4:0 0:5:0 0:6:0 0:7:0 1:0:0 1:1:0 1:2:0 1:3:0 1:4:0 1:5:0 ");
}

TEST_F(AspiVscanTest, AManagerWithoutAdaptersIsRefused) {
  setenv("VSCAN_BUS", "none", 1);
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = LoadAspi(); }), "ERROR: Error initializing ASPI.\n");
  EXPECT_EQ(result, -1);
}

TEST_F(AspiVscanTest, ACommandAnsweredWithSenseFailsAfterOneSenseLine) {
  Load("8:2=scanner");
  ASSERT_EQ(FindScanner(), 0);
  ExecScsi = AspiExchange;
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = TestUnitReady(); }), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CaptureStdout([&] { result = Cancel(); }),
            "SENSE: ILLEGAL REQUEST - INVALID FIELD IN CDB\n");
  EXPECT_EQ(result, -1);
  // A request to an empty target fails at the adapter, without sense data.
  aspi.scsi_target = 6;
  EXPECT_EQ(CaptureStdout([&] { result = TestUnitReady(); }),
            "SENSE: NO SENSE - NO ADDITIONAL SENSE INFORMATION\n");
  EXPECT_EQ(result, -1);
}

TEST_F(AspiVscanTest, ScanDataArrivesThroughTheExchange) {
  Load("8@32768:2=scanner");
  ASSERT_EQ(FindScanner(), 0);
  ExecScsi = AspiExchange;
  ASSERT_EQ(SetWindow(4000, 4000, 0, 0, 4000, 6, 16), 0);
  ASSERT_EQ(StartScan(), 0);
  uint32_t lines = 0, line_bytes = 0;
  ASSERT_EQ(GetDataStatus(&lines, &line_bytes), 0);
  ASSERT_EQ(lines, 6u);
  ASSERT_GT(line_bytes, 0u);
  const uint32_t total = lines * line_bytes;
  std::vector<uint8_t> data(total, 0xA5);
  // Pieces of whole lines, as large as the adapter carries.
  const uint32_t piece = aspi.adapter_max_transfer / line_bytes * line_bytes;
  ASSERT_GT(piece, 0u);
  for (uint32_t at = 0; at < total; at += piece)
    ASSERT_EQ(ReadData(std::min(piece, total - at), data.data() + at), 0) << at;
  // 16-bit samples of a lit sensor: the fill pattern is gone everywhere.
  size_t untouched = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) untouched += data[i] == 0xA5 && data[i + 1] == 0xA5;
  EXPECT_LT(untouched, data.size() / 200);
  uint32_t left = 1;
  ASSERT_EQ(GetDataStatus(&left, nullptr), 0);
  EXPECT_EQ(left, 0u);
  // Nothing more to read: the scanner refuses, the exchange fails.
  std::string out = CaptureStdout([&] { EXPECT_EQ(ReadData(line_bytes, data.data()), -1); });
  EXPECT_EQ(out.rfind("SENSE: ", 0), 0u) << out;
}

}  // namespace
}  // namespace lumbra::test
