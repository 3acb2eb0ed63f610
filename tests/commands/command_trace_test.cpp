// The command trace: exact text on standard output for what each command
// sends and receives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/recording_exchange.h"
#include "commands/trace.h"
#include "support/capture.h"

namespace lumbra::test {
namespace {


// Returns n zero bytes, used as replies or as bases that the helpers below patch.
Bytes Zeros(int n) { return Bytes(static_cast<size_t>(n), 0); }

// The scanner's answers, in wire order.
Bytes ScannerWindow() {
  Bytes w = Zeros(72);
  // Header bytes 1 and 7 are what SetWindow sends back; they appear as "46 ... 40" in the expected
  // SET WINDOW trace.
  w[1] = 70;
  w[7] = 64;
  uint8_t* d = w.data() + 8;
  d[2] = 0x0F, d[3] = 0xA0, d[4] = 0x01, d[5] = 0xF4;  // 4000 x 500
  d[16] = 0x0F, d[17] = 0xA0;                          // width 4000
  d[20] = 0x17, d[21] = 0x10;                          // length 5904
  // Composition code 5 is printed as "Multi-level RGB colour". An out-of-table code such as 9
  // prints as "unknown (9)".
  d[25] = 5;
  d[26] = 8;
  // Descriptor byte 29 holds both the RIF bit and the padding code. 0x80 prints "RIF = 128" with
  // padding code 0, "No padding". 0x01 drops the RIF line and selects padding code 1, and 0x06
  // prints "unknown (6)".
  d[29] = 0x80;  // RIF
  d[40] = 100;
  return w;
}

// Bytes 25 to 36 are six big-endian pairs, and the trace prints them three per line. For example,
// bytes 27 and 28 (0x01, 0x08) give 108h = 264, and bytes 31 and 32 (0x02, 0xEE) give 2eeh = 750.
// Bytes 22 to 24 print singly as unknown3.
const Bytes kScannerScanMode = {0x25, 0, 0, 0, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02,
                                0x01, 0x19, 0, 0, 0, 0, 0x2F, 0x24, 0x24, 0x00, 0x19, 0x01,
                                0x08, 0x00, 0x05, 0x02, 0xEE, 0x01, 0x60, 0x00, 0xEB, 0x00};

// The page ends with these 92 bytes, copied to offset 38. They are printed as a hex dump only when
// the page differs from the expected one.
const uint8_t kCapabilities[92] = {
    0x40, 0x01, 0x01, 0x68, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x0E, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04,
    0x00, 0x00, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xA0, 0x00, 0x01, 0x00, 0x50, 0x0F, 0xA0, 0x00, 0xA0,
    0x00, 0x50, 0x00, 0x50, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x05, 0xC8, 0x02, 0x26, 0x26, 0x26,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD6, 0x01, 0x9B, 0x00, 0xDF, 0x02, 0x3F, 0x3F, 0x3F,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8,
};

// The page F0h as this scanner reports it.
Bytes ScannerInquiryPage() {
  // With the page exactly as built here, the trace prints only unknown1 and unknown2. Any field
  // that differs adds its own line.
  Bytes p = Zeros(130);
  p[4] = 0x07;
  p[5] = 0x0F, p[6] = 0xA0, p[7] = 0x0F, p[8] = 0xA0;      // default resolutions
  p[9] = 0x11;
  p[10] = 0x0F, p[11] = 0xA0, p[12] = 0x0F, p[13] = 0xA0;  // max resolutions
  // Only the low bytes of the two-byte fields at 14 and 16 are set.
  p[15] = 60, p[17] = 60;                                  // min resolutions
  p[19] = 3;                                               // unknown2
  p[22] = 0x0F, p[23] = 0xA0;                              // max_x_range 4000
  p[26] = 0x17, p[27] = 0x10;                              // max_y_range 5904
  std::memcpy(p.data() + 38, kCapabilities, 92);
  return p;
}

// Each value is printed in hex and then in decimal. The text appears twice in the scan-mode case,
// once for GET SCAN MODE and once for DEFINE SCAN MODE.
const char kScanModeChannels[] =
    "\tunknown3:   2fh   47\t  24h   36\t  24h   36\n"
    "\tunknown4:   19h   25\t 108h  264\t   5h    5\n"
    "\tunknown5:  2eeh  750\t 160h  352\t  ebh  235\n";

class CommandTraceTest : public ::testing::Test {
 protected:
  // The trace depends on the global debug flag. TearDown clears it so that it does not leak into
  // later tests.
  void SetUp() override { debug = 1; }
  void TearDown() override { debug = 0; }
  // The commands go through this exchange. Tests queue replies on it with a status and read back
  // the calls it saw.
  RecordingExchange exchange;
};


struct TraceCase {
  const char* name;
  std::function<int()> call;
  // The replies are queued in order, one for each command that reads data.
  std::vector<Bytes> replies;
  std::string text;
};

TEST_F(CommandTraceTest, PrintsExactlyThis) {
  const std::vector<TraceCase> cases = {
      {"TestUnitReady", [] { return TestUnitReady(); }, {}, "TEST UNIT READY \n"},
      {"Read65536", [] { static Bytes b(65536); return ReadData(65536, b.data()); }, {},
       "READ flags: 10 data_length_msb: 01 data_length: 0 \n"},
      {"Read32768", [] { static Bytes b(32768); return ReadData(32768, b.data()); }, {},
       "READ flags: 10 data_length: 32768 \n"},
      {"GetWindowWithRif", [] { WindowInfo w; return GetWindowInfo(&w); }, {ScannerWindow()},
       "GET WINDOW \n"
       "\tx_res 4000, y_res 500\n"
       "\tscan window = (0, 0, 4000, 5904)\n"
       "\timage_composition = Multi-level RGB colour\n"
       "\tRIF = 128\n"
       "\tbpp = 8 and padding = No padding\n"},
      {"ThumbnailWindowBpp14",
       [] { return SetThumbnailWindow(160, 160, 0, 0, 4000, 1480, 14); }, {},
       "SET THUMBNAIL WINDOW \n"
       "\tx_res 160, y_res 160\n"
       "\tscan window = (0, 0, 4000, 1480)\n"
       "\timage_composition = Multi-level RGB colour\n"
       "\tbpp = 14 and padding = Truncate to byte boundary\n"},
      {"SetWindowSendsTheScannersHeaderBack",
       [] { return SetWindow(4000, 4000, 0, 0, 4000, 5904, 14); }, {ScannerWindow()},
       "GET WINDOW \n"
       "\tx_res 4000, y_res 500\n"
       "\tscan window = (0, 0, 4000, 5904)\n"
       "\timage_composition = Multi-level RGB colour\n"
       "\tRIF = 128\n"
       "\tbpp = 8 and padding = No padding\n"
       "SET WINDOW \n"
       "\tUNEXPECTED VALUES: header: 46 00 00 00 00 00 40 00 \n"
       "\tx_res 4000, y_res 4000\n"
       "\tscan window = (0, 0, 4000, 5904)\n"
       "\timage_composition = Multi-level RGB colour\n"
       "\tbpp = 14 and padding = Truncate to byte boundary\n"},
      {"ScanModeSentBackUnchanged",
       [] {
         ScanModeInfo m;
         // A failed read returns -1 and skips the define step, which the case's expected 0 result
         // would catch.
         if (GetScanModeInfo(&m) != 0) return -1;
         return DefineScanMode(&m);
       },
       {kScannerScanMode},
       std::string("GET SCAN MODE \n") + kScanModeChannels +
           "DEFINE SCAN MODE \n"
           "\tUNEXPECTED unknown1: 25 00 00 00 20 20 00 00 00 00 00 00 00 00 00 \n"
           "\tUNEXPECTED unknown2: 01 19 00 00 00 00 \n" +
           kScanModeChannels},
      {"FilmStatusLong", [] { FilmStatus s; return GetFilmStatus(&s); },
       {{0x01, 0x06, 0x02, 0x9E, 0x60, 0x00, 0x01, 0x80, 0x00, 0x12, 0x00, 0x00, 0xAB, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD}},
       "GET FILM STATUS (long) \n"
       "\tfilm_holder: neg w/ 6 frames\n"
       "\tfilm position: 0x029e (670)\n"
       "\t60 00 01 \n"
       "\tfocus position: 0x80 (128)\n"
       "\tunknown2: 18 unknown3: 0\n"
       "\tab 00 00 00 00 00 00 00 00 00 00 00 00 00 00 cd \n"},
      {"FilmStatusShortWithoutHolder",
       [] { return QueryFilmStatus(1, nullptr, nullptr, nullptr, nullptr); }, {Zeros(25)},
       "GET FILM STATUS (short) \n"
       "\tfilm_holder: none/empty APS w/ 0 frames\n"
       "\tfilm position: 0x0000 (0)\n"
       "\t00 00 00 \n"
       "\tfocus position: 0x00 (0)\n"
       "\tunknown2: 0 unknown3: 0\n"
       "\t00 00 00 00 00 00 00 00 00 00 00 00 00 \n"},
      {"LampOnOneLine", [] { LampInfo l; return GetLampInfo(&l); },
       {{0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00}},
       "GET LAMP visible lamp has been on for 300 seconds \n"},
      {"LampsOff", [] { return QueryLamp(nullptr, nullptr, nullptr, nullptr); }, {Zeros(10)},
       "GET LAMP lamps off\n"},
      {"DataStatusMismatch", [] { return GetDataStatus(nullptr, nullptr); },
       {{0, 0, 0x05, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x5E, 0xB0, 0x00, 0x00,
         0x17, 0x10, 0x00, 0x01, 0x01, 0x00, 0, 0, 0, 0x09}},
       "GET DATA STATUS \n"
       "\tunknown1[2]=05\n"
       "\ttotal_bytes_to_read: 65536, bytes_per_scanline: 24240, num_scanlines: 5904\n"
       "\tUNEXPECTED mismatch between total_bytes_to_read and total_bytes_to_read2 "
       "(which=65792)\n"
       "\tunknown2[3]=09\n"},
      {"InquiryExtendedAsExpected", [] { return InquiryExtended(nullptr); },
       {ScannerInquiryPage()},
       "INQUIRY (extended)\n"
       "\tunknown1: 07\n"
       "\tunknown2: 3\n"},
      {"InquiryExtendedOtherScanner",
       [] { return InquiryExtended(nullptr); },
       {[] {
         Bytes p = ScannerInquiryPage();
         // 0x07D0 is 2000.
         p[5] = 0x07, p[6] = 0xD0;  // default x 2000
         p[9] = 0x01;
         p[17] = 30;
         // 0x1700 is 5888.
         p[27] = 0x00;              // max_y_range 5888
         // Offset 129 is the last capability byte (38 + 91), so the dump ends in e9.
         p[129] = 0xE9;
         return p;
       }()},
       [] {
         std::string s =
             "INQUIRY (extended)\n"
             "\tunknown1: 07\n"
             "\tdefault_x_resolution = 2000\n"
             "\tresolution_range_quantifier = 01\n"
             "\tmin_y_resolution = 30\n"
             "\tunknown2: 3\n"
             "\tmax_x_range = 4000 (0xfa0), max_y_range = 5888 (0x1700)\n"
             "\t";
         char hex[4];
         for (int i = 0; i < 92; ++i) {
           // The expected dump is built from kCapabilities with the last byte replaced by the
           // patched value.
           std::snprintf(hex, sizeof hex, "%02x ", i == 91 ? 0xE9 : kCapabilities[i]);
           s += hex;
         }
         return s + "\n";
       }()},
      {"Inquiry", [] { return Inquiry(nullptr); },
       {[] {
         Bytes p = Zeros(36);
         // The 28 bytes form fields of 8, 16 and 4 bytes. The trace prints each field followed by
         // one space.
         std::memcpy(p.data() + 8, "CANON   IX-40015G       1.00", 28);
         return p;
       }()},
       "INQUIRY \n\tCANON    IX-40015G        1.00\n"},
      {"MovePosition", [] { return MovePosition(1, 4, 1001); }, {},
       "MOVE POSITION 01 04 pos: 1001\n"},
      {"SetLamp", [] { return SetLamp(1, 0); }, {}, "SET LAMP visible lamp on\n"},
      {"SetLampOff", [] { return SetLamp(0, 0); }, {}, "SET LAMP lamps off\n"},
      {"SetFrame", [] { return SelectFrame(12); }, {}, "SET FRAME unknown1 = 12\n"},
      {"ControlLed", [] { return ControlLed(2); }, {}, "CONTROL LED blink rate 2\n"},
      {"ExecuteAfAe", [] { return ExecuteAfAe(1, 0, 0, 0, 500, 3500); }, {},
       "EXECUTE AF/AE data: unknown1: 1 0 0 focus_pos: 0 unknown2 500 unknown3 3500 \n"},
      {"ModeSelect", [] { return ModeSelectUnits(); }, {}, "MODE SELECT \n"},
      {"Scan", [] { return StartScan(); }, {}, "SCAN \n"},
      {"ScanForThumbnail", [] { return StartThumbnailScan(); }, {}, "SCAN FOR THUMBNAIL \n"},
      {"ScanModePage02", [] { return GetScanMode(1, nullptr, nullptr); },
       {{0x0B, 0, 0, 0, 0x02, 0x06, 0x80, 0x05, 0x27, 0x10, 0, 0x01}},
       "GET SCAN MODE (rare) \n"
       "\tUNEXPECTED VALUES: 0b 00 00 00 02 06 80 05 27 10 00 01 \n"},
      {"PaddingNameWithItsByte92",
       [] { return GetThumbnailWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       {[] {
         Bytes w = ScannerWindow();
         // The expected padding name contains a raw 0x92 byte, which is compared exactly as
         // printed.
         w[8 + 29] = 0x01;
         return w;
       }()},
       "GET THUMBNAIL WINDOW \n"
       "\tx_res 4000, y_res 500\n"
       "\tscan window = (0, 0, 4000, 5904)\n"
       "\timage_composition = Multi-level RGB colour\n"
       "\tbpp = 8 and padding = Pad with 0\x92s to byte boundary\n"},
      {"CodesPastTheNameTables",
       [] { WindowInfo w; return GetWindowInfo(&w); },
       {[] {
         Bytes w = ScannerWindow();
         w[8 + 25] = 9;
         w[8 + 29] = 0x06;
         return w;
       }()},
       "GET WINDOW \n"
       "\tx_res 4000, y_res 500\n"
       "\tscan window = (0, 0, 4000, 5904)\n"
       "\timage_composition = unknown (9)\n"
       "\tbpp = 8 and padding = unknown (6)\n"},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clear drops the calls and replies of the previous case.
    exchange.Clear();
    for (const Bytes& r : c.replies) exchange.Reply(0, r);
    // -2 is never a command result, so a call that did not run fails the check.
    int result = -2;
    std::string text = CaptureStdout([&] { result = c.call(); });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(exchange.Calls().empty());  // the trace never keeps a command back
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(CommandTraceTest, AFailureTracesOnlyTheBlock) {
  // A status of -1 makes each command fail. Only its command heading is traced, and none of the
  // reply data is printed.
  exchange.Reply(-1, {0x01, 0x00, 0x00, 0x01, 0x2C});
  exchange.Reply(-1, ScannerWindow());
  int lamp = 0, window = 0;
  std::string text = CaptureStdout([&] {
    lamp = GetLampInfo(nullptr);
    WindowInfo w;
    window = GetWindowInfo(&w);
  });
  EXPECT_EQ(lamp, -1);
  EXPECT_EQ(window, -1);
  // GET LAMP's heading has no line end, so the next output continues it.
  EXPECT_EQ(text, "GET LAMP GET WINDOW \n");
}

TEST_F(CommandTraceTest, BlockMismatchesAreMarkedAndDumped) {
  std::string text = CaptureStdout([] {
    const uint8_t tur[6] = {0x00, 0, 0, 0, 0, 0x80};
    TraceTestUnitReady(tur);
    const uint8_t thumb[6] = {0xD8, 0, 0, 0, 0x02, 0};
    // A mismatch in this block is dumped with no UNEXPECTED marker.
    TraceScanForThumbnail(thumb);
    const uint8_t define[6] = {0xD6, 0, 0, 0, 0x26, 0};
    TraceDefineScanMode(define, nullptr);
    const uint8_t lamp[10] = {0xEA, 0, 0, 0, 0, 0, 0, 0, 0x10, 0};
    TraceGetLamp(lamp, nullptr);
    // The GET LAMP heading has no line end, so the test supplies one before the READ output.
    std::fputs("\n", stdout);
    const uint8_t read[10] = {0x29, 0x10, 2, 3, 0x05, 0x00, 0, 0x10, 0x00, 0x07};
    // Opcode 0x29 is reported as a mismatch, and the remaining fields are still decoded.
    TraceRead(read);
  });
  EXPECT_EQ(text,
            "TEST UNIT READY - UNEXPECTED VALUES: 00 00 00 00 00 80 \n"
            "SCAN FOR THUMBNAIL d8 00 00 00 02 00 \n"
            "DEFINE SCAN MODE - UNEXPECTED: d6 00 00 00 26 00 \n"
            "GET LAMP - UNEXPECTED VALUES: cdb: ea 00 00 00 00 00 00 00 10 00 \n"
            "READ SOMETHING IS WRONG: MISMATCHED OPCODE: 29 flags: 10 data_type_code: 2 "
            "reserved: 03 data_type_qualifier: 05 data_length: 16 control: 07 \n");
}

TEST_F(CommandTraceTest, SensePrintout) {
  std::string text = CaptureStdout([] {
    // With sense key 06, ASC 0x80 with ASCQ 0x1C or 0x1D is named. Any other pair is printed as
    // raw codes.
    uint8_t sense[18] = {0x70, 0, 0x06};
    sense[12] = 0x80, sense[13] = 0x1C;
    TraceSense(sense);
    sense[13] = 0x1D;
    TraceSense(sense);
    sense[12] = 0x3A, sense[13] = 0x00;
    TraceSense(sense);
  });
  EXPECT_EQ(text,
            "SENSE film loaded\nSENSE film unloaded\nSENSE unknown codes: asc 3a ascq 00\n");
}

TEST_F(CommandTraceTest, NothingWithTheFlagOff) {
  // The flag is cleared inside the test. TearDown clears it again.
  debug = 0;
  static Bytes buffer(65536);
  const std::vector<std::function<int()>> calls = {
      [] { return TestUnitReady(); },
      [] { return Inquiry(nullptr); },
      [] { return InquiryExtended(nullptr); },
      [] { return ModeSelectUnits(); },
      [] { return ReserveUnit(); },
      [] { return ReleaseUnit(); },
      [] { return Cancel(); },
      [] { return ExecuteAfAe(1, 0, 0, 0, 500, 3500); },
      [] { return QueryFilmStatus(0, nullptr, nullptr, nullptr, nullptr); },
      [] { FilmStatus s; return GetFilmStatus(&s); },
      [] { return MovePosition(1, 4, 1001); },
      [] { return SetLamp(1, 0); },
      [] { return SelectFrame(12); },
      [] { return QueryLamp(nullptr, nullptr, nullptr, nullptr); },
      [] { LampInfo l; return GetLampInfo(&l); },
      [] { return ControlLed(2); },
      [] { return StartScan(); },
      [] { return StartThumbnailScan(); },
      [] { return SetWindow(4000, 4000, 0, 0, 4000, 5904, 14); },
      [] { return GetWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { return SetThumbnailWindow(160, 160, 0, 0, 4000, 1480, 14); },
      [] { return GetThumbnailWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
      [] { ScanModeInfo m; return GetScanModeInfo(&m); },
      [] { ScanModeInfo m{}; return PutScanModeInfo(&m); },
      [] { return GetScanMode(1, nullptr, nullptr); },
      [] { ScanModeInfo m{}; return DefineScanMode(&m); },
      [] { return GetDataStatus(nullptr, nullptr); },
      [] { return ReadData(65536, buffer.data()); },
  };
  std::vector<int> results;
  std::string text = CaptureStdout([&] {
    for (const auto& call : calls) results.push_back(call());
  });
  // No replies are queued, yet every command still returns 0.
  EXPECT_EQ(results, std::vector<int>(calls.size(), 0));
  EXPECT_EQ(exchange.Calls().size(), calls.size() + 1);  // SetWindow sends two
  // With the flag off, no output is produced at all, even though every command was sent.
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace lumbra::test
