// What every command puts on the wire, and what it hands back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/recording_exchange.h"
#include "commands/trace.h"

namespace lumbra::test {
namespace {


// One transport call that a command is expected to make. Direction uses the values the test body
// relies on: 0 means no data phase and a null buffer, 8 means data in and 16 means data out, whose
// bytes are compared.
struct Expected {
  Bytes cdb;
  int direction;
  int data_length;
  Bytes data;  // data out, byte for byte; empty for in and none
};

// One parameterised case: a command run through call, the transport calls it must make in order,
// and the replies queued for it beforehand. Each reply is used up by one transport call in order,
// whatever that call's direction.
struct WireCase {
  const char* name;
  // Runs the command under test; the wire test requires it to return 0.
  std::function<int()> call;
  std::vector<Expected> exchanges;
  std::vector<Bytes> replies;  // answers to the data-in commands, in order
};

// A buffer of n zero bytes, used for blank pages and answers.
Bytes Zeros(int n) { return Bytes(static_cast<size_t>(n), 0); }

// The window the scanner reports for a full frame: data length 70, RIF set,
// padding 0, vendor bytes 40 and 41 at 100, others arbitrary (wire order).
Bytes ScannerWindow() {
  // The 72 bytes are an 8-byte header and a 64-byte descriptor: byte 1 holds 70, the length that
  // follows the first two bytes, and byte 7 holds 64, the descriptor length.
  Bytes w = Zeros(72);
  w[1] = 70;
  w[7] = 64;
  // The offsets below count from the descriptor's start, eight bytes into the buffer.
  uint8_t* d = w.data() + 8;
  d[2] = 0x0F, d[3] = 0xA0, d[4] = 0x01, d[5] = 0xF4;  // 4000 x 500
  // With d[14] still 0, descriptor bytes 14..17 read as the big-endian width 0x0F0FA0, which
  // GetWindow is expected to hand back.
  d[15] = 0x0F, d[16] = 0x0F, d[17] = 0xA0;            // a width to be replaced
  d[25] = 5;
  // Bits per pixel 8, as GetWindow reports it in WindowGeometryIsDelivered.
  d[26] = 8;
  d[29] = 0x80;  // RIF
  d[40] = 100, d[41] = 100, d[42] = 0x5A, d[46] = 7, d[63] = 0xC3;
  return w;
}

// What SET WINDOW sends for (4000, 4000, 0, 0, 4000, 5904, bpp) over the
// window above.
Bytes FullFrameWindow(uint8_t bpp, uint8_t byte29) {
  // Starts from the window the scanner reports, so bytes SetWindow does not set, such as d[42],
  // d[46] and d[63], must go back exactly as they were read.
  Bytes w = ScannerWindow();
  uint8_t* d = w.data() + 8;
  const uint8_t geometry[20] = {0x0F, 0xA0, 0x0F, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x17, 0x10};
  // Overwrites descriptor bytes 2..21 in big-endian order, so 0x0F,0xA0 gives 4000 and the final
  // 0x17,0x10 gives 5904.
  std::memcpy(d + 2, geometry, sizeof geometry);
  d[26] = bpp;
  // The cases pass 3 for 14 bits and 0 for 8 and 16, so the RIF bit 0x80 read from the scanner
  // never survives into the sent window.
  d[29] = byte29;
  // Both vendor bytes arrive as 100 and go out as 0, the same rule SentRecordsStayInHostOrder
  // checks for a single record.
  d[40] = 0, d[41] = 0;
  return w;
}

// SET WINDOW FOR THUMBNAIL (160, 160, 0, 0, 4000, 1480, bpp).
Bytes ThumbnailWindow(uint8_t bpp, uint8_t byte29) {
  // Built from zeros rather than from a read window, because SetThumbnailWindow makes a single out
  // call with no GET before it; byte 1 stays 0 here.
  Bytes w = Zeros(72);
  w[7] = 64;
  uint8_t* d = w.data() + 8;
  // 160 for both resolutions, then width 4000 at bytes 14..17 and length 0x05C8 = 1480 at bytes
  // 18..21.
  d[3] = 0xA0, d[5] = 0xA0;
  d[16] = 0x0F, d[17] = 0xA0;
  d[20] = 0x05, d[21] = 0xC8;
  d[25] = 5;
  d[26] = bpp;
  d[29] = byte29;
  d[46] = 2;
  return w;
}

// A scan-mode page as a caller holds it, and the same page on the wire.
ScanModeInfo HostScanMode() {
  // Multi-byte fields are in host order here, and kWireScanMode is the same record as the scanner
  // sees it.
  ScanModeInfo m{};
  // Only the first six of the 15 bytes are given; the rest are zero.
  const uint8_t head[15] = {0x25, 0, 0, 0, 0x20, 0x20};
  std::memcpy(m.unknown1, head, sizeof head);
  m.scanning_speed = 2;
  const uint8_t u2[6] = {0x01, 0x19, 0, 0, 0x03, 0};
  std::memcpy(m.unknown2, u2, sizeof u2);
  m.gain[0] = 47, m.gain[1] = 36, m.gain[2] = 36;
  m.offset[0] = 25, m.offset[1] = 264, m.offset[2] = 5;
  m.shutter[0] = 750, m.shutter[1] = 352, m.shutter[2] = 235;
  m.unknown6 = 0x44;
  return m;
}

// The host record with each multi-byte field in big-endian order: offsets 25, 264 and 5 become
// 0x00 0x19, 0x01 0x08 and 0x00 0x05, and shutter 750 becomes 0x02 0xEE. Gains stay single bytes.
const Bytes kWireScanMode = {0x25, 0, 0, 0, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02,
                             0x01, 0x19, 0, 0, 0x03, 0, 0x2F, 0x24, 0x24, 0x00, 0x19, 0x01,
                             0x08, 0x00, 0x05, 0x02, 0xEE, 0x01, 0x60, 0x00, 0xEB, 0x44};

const Bytes kTen0(10, 0);

// One case per command or variant. Data-in cases check only the block, the direction and the
// length, because their buffers are never compared.
std::vector<WireCase> WireCases() {
  static ScanModeInfo define_mode;
  // The LowBitsOnly and TwentyFourBits cases show truncation: ExecuteAfAe's 0x102 sends 2, 0x12345
  // sends 0x23 0x45 and -1 sends 0xFF 0xFF. MovePosition's 1001 sends 0x03 0xE9, and ReadData's
  // 0x1234567 sends 0x23 0x45 0x67 with a buffer length of 0x234567.
  return {
      {"TestUnitReady", [] { return TestUnitReady(); }, {{{0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"Inquiry", [] { return Inquiry(nullptr); }, {{{0x12, 0, 0, 0, 0x24, 0}, 8, 36, {}}}, {}},
      {"InquiryExtended", [] { return InquiryExtended(nullptr); },
       {{{0x12, 0x01, 0xF0, 0, 0x82, 0}, 8, 130, {}}}, {}},
      {"ModeSelectUnits", [] { return ModeSelectUnits(); },
       {{{0x15, 0x10, 0, 0, 0x0C, 0}, 16, 12, {0, 0, 0, 0, 3, 6, 0, 0, 0x0F, 0xA0, 0, 0}}}, {}},
      {"ReserveUnit", [] { return ReserveUnit(); }, {{{0x16, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"ReleaseUnit", [] { return ReleaseUnit(); }, {{{0x17, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"ExecuteAfAeFocusAndExposure", [] { return ExecuteAfAe(1, 0, 0, 0, 500, 3500); },
       {{{0xE0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0}, 16, 8, {1, 0, 0, 0, 0x01, 0xF4, 0x0D, 0xAC}}}, {}},
      {"ExecuteAfAeLowBitsOnly", [] { return ExecuteAfAe(0x102, 3, 4, 0x1C8, 0x12345, -1); },
       {{{0xE0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0}, 16, 8, {2, 3, 4, 0xC8, 0x23, 0x45, 0xFF, 0xFF}}},
       {}},
      {"QueryFilmStatusLong",
       [] { return QueryFilmStatus(0, nullptr, nullptr, nullptr, nullptr); },
       {{{0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 8, 28, {}}}, {}},
      {"QueryFilmStatusShort",
       [] { return QueryFilmStatus(1, nullptr, nullptr, nullptr, nullptr); },
       {{{0xE1, 0, 0, 0, 0, 0, 0, 0, 0x19, 0}, 8, 25, {}}}, {}},
      {"GetFilmStatus", [] { FilmStatus s; return GetFilmStatus(&s); },
       {{{0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 8, 28, {}}}, {}},
      {"Cancel", [] { return Cancel(); }, {{{0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"MovePositionToFrame", [] { return MovePosition(1, 4, 1001); },
       {{{0xE6, 0x01, 0x04, 0x03, 0xE9, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"MovePositionEject", [] { return MovePosition(1, 1, 0); },
       {{{0xE6, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"MovePositionLowBitsOnly", [] { return MovePosition(0x100, 0x202, 0x10005); },
       {{{0xE6, 0x00, 0x02, 0x00, 0x05, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"SetLampVisibleOn", [] { return SetLamp(1, 0); },
       {{{0xE7, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"SetLampOff", [] { return SetLamp(0, 0); },
       {{{0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"SelectFrame", [] { return SelectFrame(12); },
       {{{0xE8, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {}}}, {}},
      {"QueryLamp", [] { return QueryLamp(nullptr, nullptr, nullptr, nullptr); },
       {{{0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0}, 8, 10, {}}}, {}},
      {"GetLampInfo", [] { LampInfo l; return GetLampInfo(&l); },
       {{{0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0}, 8, 10, {}}}, {}},
      {"ControlLed", [] { return ControlLed(2); },
       {{{0xF3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0}, 16, 4, {2, 0, 0, 0}}}, {}},
      {"StartScan", [] { return StartScan(); }, {{{0x1B, 0, 0, 0, 0x01, 0}, 16, 1, {0}}}, {}},
      {"StartThumbnailScan", [] { return StartThumbnailScan(); },
       {{{0xD8, 0, 0, 0, 0x01, 0}, 16, 1, {0}}}, {}},
      {"GetWindowInfo", [] { WindowInfo w; return GetWindowInfo(&w); },
       {{{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}}}, {}},
      {"GetWindow",
       [] { return GetWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       {{{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}}}, {}},
      {"GetThumbnailWindow",
       [] {
         // Every out-parameter is null, yet the 0xF1 read must still go out with its full 72-byte
         // length.
         return GetThumbnailWindow(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       {{{0xF1, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}}}, {}},
      {"SetWindowFullFrame14", [] { return SetWindow(4000, 4000, 0, 0, 4000, 5904, 14); },
       {{{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}},
        {{0x24, 0, 0, 0, 0, 0, 0, 0, 0x48, 0}, 16, 72, FullFrameWindow(14, 3)}},
       {ScannerWindow()}},
      {"SetWindowFullFrame16ClearsRif", [] { return SetWindow(4000, 4000, 0, 0, 4000, 5904, 16); },
       {{{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}},
        {{0x24, 0, 0, 0, 0, 0, 0, 0, 0x48, 0}, 16, 72, FullFrameWindow(16, 0)}},
       {ScannerWindow()}},
      {"SetWindowFullFrame8", [] { return SetWindow(4000, 4000, 0, 0, 4000, 5904, 8); },
       {{{0x25, 0x01, 0, 0, 0, 0, 0, 0, 0x48, 0}, 8, 72, {}},
        {{0x24, 0, 0, 0, 0, 0, 0, 0, 0x48, 0}, 16, 72, FullFrameWindow(8, 0)}},
       {ScannerWindow()}},
      {"SetThumbnailWindow14", [] { return SetThumbnailWindow(160, 160, 0, 0, 4000, 1480, 14); },
       {{{0xF0, 0, 0, 0, 0, 0, 0, 0, 0x48, 0}, 16, 72, ThumbnailWindow(14, 3)}}, {}},
      {"SetThumbnailWindow16", [] { return SetThumbnailWindow(160, 160, 0, 0, 4000, 1480, 16); },
       {{{0xF0, 0, 0, 0, 0, 0, 0, 0, 0x48, 0}, 16, 72, ThumbnailWindow(16, 0)}}, {}},
      {"GetScanModeInfo", [] { ScanModeInfo m; return GetScanModeInfo(&m); },
       {{{0xD5, 0, 0x20, 0, 0x26, 0}, 8, 38, {}}}, {}},
      {"GetScanModePage20", [] { return GetScanMode(0, nullptr, nullptr); },
       {{{0xD5, 0, 0x20, 0, 0x26, 0}, 8, 38, {}}}, {}},
      {"GetScanModePage02", [] { return GetScanMode(1, nullptr, nullptr); },
       {{{0xD5, 0, 0x02, 0, 0x0C, 0}, 8, 12, {}}}, {}},
      {"PutScanModeInfo", [] { ScanModeInfo m = HostScanMode(); return PutScanModeInfo(&m); },
       {{{0xD6, 0x10, 0, 0, 0x26, 0}, 16, 38, kWireScanMode}}, {}},
      {"DefineScanMode", [] { define_mode = HostScanMode(); return DefineScanMode(&define_mode); },
       {{{0xD6, 0x10, 0, 0, 0x26, 0}, 16, 38, kWireScanMode}}, {}},
      {"GetDataStatus", [] { return GetDataStatus(nullptr, nullptr); },
       {{{0x34, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 8, 28, {}}}, {}},
      {"Read65536", [] { static Bytes b(65536); return ReadData(65536, b.data()); },
       {{{0x28, 0x10, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0}, 8, 65536, {}}}, {}},
      {"Read1000", [] { static Bytes b(1000); return ReadData(1000, b.data()); },
       {{{0x28, 0x10, 0, 0, 0, 0, 0x00, 0x03, 0xE8, 0}, 8, 1000, {}}}, {}},
      {"ReadKeepsOnlyTwentyFourBits", [] { static Bytes b(0x234567); return ReadData(0x1234567, b.data()); },
       {{{0x28, 0x10, 0, 0, 0, 0, 0x23, 0x45, 0x67, 0}, 8, 0x234567, {}}}, {}},
  };
}

// The global debug is set to 0 before each case, so no case inherits a value another test left.
class CommandWireTest : public ::testing::TestWithParam<WireCase> {
 protected:
  void SetUp() override { debug = 0; }
};

// Compares every recorded transport call of the case with its expectation, field by field.
TEST_P(CommandWireTest, SendsExactlyTheseBytes) {
  const WireCase& c = GetParam();
  // While it lives, the recording exchange stands in place of ExecScsi and starts with empty call
  // and reply lists.
  RecordingExchange exchange;
  // SetWindow cases queue one reply, which fills the GET; the following SET finds the queue empty
  // and gets 0.
  for (const Bytes& r : c.replies) exchange.Reply(0, r);
  EXPECT_EQ(c.call(), 0);
  // Stops here on a count mismatch so the loop never indexes past either vector.
  ASSERT_EQ(exchange.Calls().size(), c.exchanges.size());
  for (size_t i = 0; i < c.exchanges.size(); ++i) {
    const Recorded& got = exchange.Calls()[i];
    const Expected& want = c.exchanges[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.cdb, want.cdb);
    EXPECT_EQ(got.direction, want.direction);
    EXPECT_EQ(got.data_length, want.data_length);
    // A command must pass a null buffer exactly when it has no data phase.
    EXPECT_EQ(got.data_null, want.direction == 0);
    // Data bytes are recorded only for data-out calls, so only those are compared.
    if (want.direction == 16) {
      EXPECT_EQ(got.data, want.data);
    }
  }
}

// Each case's name becomes its test name, so names must be unique and contain only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandWireTest, ::testing::ValuesIn(WireCases()),
                         [](const ::testing::TestParamInfo<WireCase>& info) {
                           return std::string(info.param.name);
                         });

// The exchange is a member, so it is installed for the whole test and replies can be queued before
// each call.
class CommandResultTest : public ::testing::Test {
 protected:
  void SetUp() override { debug = 0; }
  RecordingExchange exchange;
};

TEST_F(CommandResultTest, LampAnswerIsDeliveredInHostOrder) {
  // Byte 0 is the visible lamp and bytes 1..4 its seconds big-endian: 0x0000012C = 300. Byte 5 is
  // infrared and bytes 6..9 its seconds.
  exchange.Reply(0, {0x01, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00});
  // Each output starts as 9, so a value of 0 afterwards proves it was written.
  uint8_t visible = 9, infrared = 9;
  uint32_t visible_seconds = 9, infrared_seconds = 9;
  EXPECT_EQ(QueryLamp(&visible, &visible_seconds, &infrared, &infrared_seconds), 0);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(visible_seconds, 300u);
  EXPECT_EQ(infrared, 0);
  EXPECT_EQ(infrared_seconds, 0u);

  // Infrared on, with seconds 0x00,0x01,0x00,0x02, which must arrive as 0x10002.
  exchange.Reply(0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02});
  LampInfo lamp{};
  EXPECT_EQ(GetLampInfo(&lamp), 0);
  // Unary plus hands EXPECT_EQ a copied value rather than a reference to the field, and prints a
  // uint8_t as a number.
  EXPECT_EQ(+lamp.infrared_on, 1);
  EXPECT_EQ(+lamp.infrared_seconds, 0x10002u);
}

TEST_F(CommandResultTest, FilmStatusAnswerIsDeliveredInHostOrder) {
  Bytes answer = Zeros(28);
  // Bytes 2..3, 0x029E, must arrive as 670. The frame bits 0x60 = 96 shifted right by 3 give 12.
  // Bytes 8..9 and 10..11 must arrive as 0x1234 and 7.
  answer[0] = 1, answer[1] = 6, answer[2] = 0x02, answer[3] = 0x9E, answer[4] = 0x60;
  answer[7] = 0x80, answer[8] = 0x12, answer[9] = 0x34, answer[10] = 0x00, answer[11] = 0x07;
  exchange.Reply(0, answer);
  FilmStatus s{};
  EXPECT_EQ(GetFilmStatus(&s), 0);
  EXPECT_EQ(+s.film_holder, 1);
  EXPECT_EQ(+s.frames, 6);
  EXPECT_EQ(+s.film_position, 670);
  EXPECT_EQ(+s.frame_bits >> 3, 12);
  EXPECT_EQ(+s.focus_position, 0x80);
  EXPECT_EQ(+s.unknown2, 0x1234);
  EXPECT_EQ(+s.unknown3, 7);

  // Queued again because each transport call uses up one reply.
  exchange.Reply(0, answer);
  uint8_t holder = 0, frames = 0, focus = 0;
  uint16_t position = 0;
  EXPECT_EQ(QueryFilmStatus(0, &holder, &frames, &position, &focus), 0);
  EXPECT_EQ(holder, 1);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(position, 670);
  EXPECT_EQ(focus, 0x80);
}

TEST_F(CommandResultTest, WindowGeometryIsDelivered) {
  Bytes w = ScannerWindow();
  // Bytes 6..9 of the descriptor are x, here 0x10 = 16, and bytes 18..21 are the length, 0x1710 =
  // 5904.
  w[8 + 9] = 0x10;                          // x = 16
  w[8 + 20] = 0x17, w[8 + 21] = 0x10;       // length = 5904
  exchange.Reply(0, w);
  uint16_t x_res = 0, y_res = 0;
  // y starts at 1 so that its result of 0 shows it was written.
  uint32_t x = 0, y = 1, width = 0, length = 0;
  uint8_t bpp = 0;
  EXPECT_EQ(GetWindow(&x_res, &y_res, &x, &y, &width, &length, &bpp), 0);
  EXPECT_EQ(x_res, 4000);
  EXPECT_EQ(y_res, 500);
  EXPECT_EQ(x, 16u);
  EXPECT_EQ(y, 0u);
  EXPECT_EQ(width, 0x0F0FA0u);
  EXPECT_EQ(length, 5904u);
  EXPECT_EQ(bpp, 8);

  exchange.Reply(0, w);
  WindowInfo info{};
  EXPECT_EQ(GetWindowInfo(&info), 0);
  EXPECT_EQ(+info.window_data_length, 70);
  EXPECT_EQ(+info.descriptor_length, 64);
  EXPECT_EQ(+info.descriptor.rif_padding, 0x80);
  // On receipt vendor byte 40 keeps 100; only sending turns 100 into 0.
  EXPECT_EQ(+info.descriptor.vendor[kVendorByte40], 100);
}

// GetDataStatus still succeeds and delivers lines and bytes per line when the two totals in the
// answer disagree.
TEST_F(CommandResultTest, DataStatusMismatchIsStillDelivered) {
  Bytes answer = Zeros(28);
  answer[10] = 0x01;                   // total 65536
  answer[14] = 0x5E, answer[15] = 0xB0;  // 24240 per line
  answer[18] = 0x17, answer[19] = 0x10;  // 5904 lines
  answer[21] = 0x01;                   // total2 differs
  exchange.Reply(0, answer);
  uint32_t lines = 0, per_line = 0;
  EXPECT_EQ(GetDataStatus(&lines, &per_line), 0);
  EXPECT_EQ(lines, 5904u);
  EXPECT_EQ(per_line, 24240u);
}

TEST_F(CommandResultTest, InquiriesDeliverTheirPages) {
  Bytes standard = Zeros(36);
  // The whole 36-byte standard page must reach the caller's buffer byte for byte.
  std::memcpy(standard.data() + 8, "CANON   IX-40015G       1.00", 28);
  exchange.Reply(0, standard);
  uint8_t buffer[36] = {};
  EXPECT_EQ(Inquiry(buffer), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 36), standard);

  Bytes page = Zeros(130);
  // Read as native integers, the fields at offsets 5, 14 and 24 must give 4000, 60 and 5904. So
  // InquiryExtended leaves them in host order, while byte 38 stays as received.
  page[5] = 0x0F, page[6] = 0xA0, page[14] = 0x00, page[15] = 0x3C;
  page[25] = 0x00, page[26] = 0x17, page[27] = 0x10;
  page[38] = 0x40;
  exchange.Reply(0, page);
  uint8_t extended[130] = {};
  EXPECT_EQ(InquiryExtended(extended), 0);
  uint16_t default_x, min_x;
  uint32_t max_y;
  std::memcpy(&default_x, extended + 5, 2);
  std::memcpy(&min_x, extended + 14, 2);
  std::memcpy(&max_y, extended + 24, 4);
  EXPECT_EQ(default_x, 4000);
  EXPECT_EQ(min_x, 60);
  EXPECT_EQ(max_y, 5904u);
  EXPECT_EQ(extended[38], 0x40);  // capability bytes as received
}

TEST_F(CommandResultTest, ScanModePagesAreDelivered) {
  exchange.Reply(0, kWireScanMode);
  ScanModeInfo mode{};
  EXPECT_EQ(GetScanModeInfo(&mode), 0);
  ScanModeInfo expected = HostScanMode();
  // Comparing the whole record shows every big-endian field of kWireScanMode was turned back into
  // host order.
  EXPECT_EQ(std::memcmp(&mode, &expected, sizeof mode), 0);

  const Bytes page02 = {0x0B, 0, 0, 0, 0x02, 0x06, 0x80, 0x05, 0x27, 0x10, 0, 0};
  exchange.Reply(0, page02);
  uint8_t buffer[12] = {};
  ScanModeInfo untouched{};
  // Page 02 goes raw into the buffer, and the record passed alongside is not written.
  EXPECT_EQ(GetScanMode(1, &untouched, buffer), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 12), page02);  // not converted
  EXPECT_EQ(untouched.unknown1[0], 0);
}

// Put commands convert a copy for the wire, so the caller's record compares equal afterwards.
TEST_F(CommandResultTest, SentRecordsStayInHostOrder) {
  WindowInfo window{};
  window.window_data_length = 70;
  window.descriptor_length = 64;
  window.descriptor.x_res = 4000;
  window.descriptor.vendor[kVendorByte40] = 100;
  window.descriptor.vendor[kVendorByte41] = 99;
  const WindowInfo before = window;
  EXPECT_EQ(PutWindowInfo(&window), 0);
  EXPECT_EQ(std::memcmp(&window, &before, sizeof window), 0);
  const Bytes& sent = exchange.Calls().at(0).data;
  EXPECT_EQ(sent[1], 70);
  // x_res 4000 goes out big-endian, so 0x0F lands at descriptor byte 2.
  EXPECT_EQ(sent[8 + 2], 0x0F);
  EXPECT_EQ(sent[8 + 40], 0);   // 100 goes out as 0
  EXPECT_EQ(sent[8 + 41], 99);  // any other value as it is

  ScanModeInfo mode = HostScanMode();
  EXPECT_EQ(PutScanModeInfo(&mode), 0);
  ScanModeInfo expected = HostScanMode();
  EXPECT_EQ(std::memcmp(&mode, &expected, sizeof mode), 0);
}

// Whether the transport returns 0 or -1, DefineScanMode returns that result, sends the wire form,
// and leaves the caller's record in host order.
TEST_F(CommandResultTest, DefineScanModeRestoresTheRecordWhateverTheResult) {
  for (int result : {0, -1}) {
    exchange.Reply(result);
    ScanModeInfo mode = HostScanMode();
    EXPECT_EQ(DefineScanMode(&mode), result);
    ScanModeInfo expected = HostScanMode();
    EXPECT_EQ(std::memcmp(&mode, &expected, sizeof mode), 0);
    EXPECT_EQ(exchange.Calls().back().data, kWireScanMode);
  }
}

// ReadData hands the caller's own pointer to the transport and leaves the image bytes unconverted.
TEST_F(CommandResultTest, ReadHandsTheCallersBufferToTheTransport) {
  Bytes buffer(4096, 0xEE);
  exchange.Reply(0, Bytes(4096, 0x5A));
  EXPECT_EQ(ReadData(4096, buffer.data()), 0);
  EXPECT_EQ(exchange.Calls().at(0).data_address, buffer.data());
  EXPECT_EQ(buffer, Bytes(4096, 0x5A));  // image data is not converted
}

// The reply's bytes are copied into the GET buffer even though it fails; SetWindow must still
// return -1 and send no SET.
TEST_F(CommandResultTest, SetWindowStopsWhenTheWindowCannotBeRead) {
  exchange.Reply(-1, ScannerWindow());
  EXPECT_EQ(SetWindow(4000, 4000, 0, 0, 4000, 5904, 14), -1);
  ASSERT_EQ(exchange.Calls().size(), 1u);
  EXPECT_EQ(exchange.Calls()[0].cdb[0], 0x25);
}

// Commands with no data phase return the transport's result unchanged, positive values included.
TEST_F(CommandResultTest, ResultsOfCommandsWithoutDataAreReturnedUnchanged) {
  exchange.Reply(7);
  EXPECT_EQ(TestUnitReady(), 7);
  exchange.Reply(-1);
  EXPECT_EQ(MovePosition(1, 4, 100), -1);
  exchange.Reply(2);
  EXPECT_EQ(ControlLed(0), 2);
}

// A failed data-in command hands back the transport's result and writes no
// out-parameter, even when the transport has already filled the buffer.
TEST_F(CommandResultTest, FailedDataInWritesNothing) {
  // Every output byte, padding included, starts as this value so that any write shows up in the
  // comparison.
  constexpr uint8_t kSentinel = 0xA5;
  // Storage for every out-parameter the listed calls can write, compared as one block.
  struct Outputs {
    uint8_t u8[4];
    uint16_t u16[2];
    uint32_t u32[4];
    uint8_t inquiry[130];
    uint8_t page02[12];
    FilmStatus film;
    LampInfo lamp;
    ScanModeInfo mode;
    WindowInfo window;
  };
  const std::vector<std::pair<const char*, std::function<int(Outputs&)>>> calls = {
      {"Inquiry", [](Outputs& o) { return Inquiry(o.inquiry); }},
      {"InquiryExtended", [](Outputs& o) { return InquiryExtended(o.inquiry); }},
      {"QueryFilmStatus",
       [](Outputs& o) { return QueryFilmStatus(0, &o.u8[0], &o.u8[1], &o.u16[0], &o.u8[2]); }},
      {"GetFilmStatus", [](Outputs& o) { return GetFilmStatus(&o.film); }},
      {"QueryLamp",
       [](Outputs& o) { return QueryLamp(&o.u8[0], &o.u32[0], &o.u8[1], &o.u32[1]); }},
      {"GetLampInfo", [](Outputs& o) { return GetLampInfo(&o.lamp); }},
      {"GetWindowInfo", [](Outputs& o) { return GetWindowInfo(&o.window); }},
      {"GetWindow",
       [](Outputs& o) {
         return GetWindow(&o.u16[0], &o.u16[1], &o.u32[0], &o.u32[1], &o.u32[2], &o.u32[3],
                          &o.u8[0]);
       }},
      {"GetThumbnailWindow",
       [](Outputs& o) {
         return GetThumbnailWindow(&o.u16[0], &o.u16[1], &o.u32[0], &o.u32[1], &o.u32[2],
                                   &o.u32[3], &o.u8[0]);
       }},
      {"GetScanModeInfo", [](Outputs& o) { return GetScanModeInfo(&o.mode); }},
      {"GetScanModePage20", [](Outputs& o) { return GetScanMode(0, &o.mode, o.page02); }},
      {"GetScanModePage02", [](Outputs& o) { return GetScanMode(1, &o.mode, o.page02); }},
      {"GetDataStatus", [](Outputs& o) { return GetDataStatus(&o.u32[0], &o.u32[1]); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // A positive result counts as failure just as -1 does.
    for (int result : {-1, 3}) {
      // The recording exchange copies these bytes into whatever buffer the command passed, so a
      // command that gave o.inquiry straight to the transport would fail the comparison.
      exchange.Reply(result, Bytes(130, 0x11));
      Outputs o;
      std::memset(&o, kSentinel, sizeof o);
      Outputs before;
      std::memset(&before, kSentinel, sizeof before);
      EXPECT_EQ(call(o), result);
      // Any byte written anywhere in Outputs fails this test.
      EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
    }
  }
}

// Null out-parameters skip delivery only; the command still goes out and its result comes back, 4
// here.
TEST_F(CommandResultTest, AbsentOutParametersStillSendTheCommand) {
  exchange.Reply(0, Zeros(28));
  EXPECT_EQ(QueryFilmStatus(0, nullptr, nullptr, nullptr, nullptr), 0);
  exchange.Reply(4);
  EXPECT_EQ(GetDataStatus(nullptr, nullptr), 4);
  EXPECT_EQ(exchange.Calls().size(), 2u);
}

}  // namespace
}  // namespace lumbra::test
