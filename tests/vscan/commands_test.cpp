// The device core answers raw command blocks byte by byte as the scanner does.
#include <cstring>
#include <memory>
#include <thread>

#include "vscan_fixture.h"

namespace lumbra::test {
using vscan::Direction;

namespace {

DevicePtr Make(std::initializer_list<std::pair<const char*, const char*>> env = {}) {
  DevicePtr d(MakeDevice(env));
  EXPECT_TRUE(d);
  return d;
}

TEST(VscanCommands, StandardInquiryNamesTheScanner) {
  auto d = Make();
  // INQUIRY with an allocation length of 0x24, so the reply is exactly the 36 bytes requested.
  Result r = In(d.get(), {0x12, 0, 0, 0, 0x24, 0}, 36);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 36u);
  EXPECT_EQ(r.data[0], 0x06);  // scanner device type
  // Standard inquiry data puts the vendor field at bytes 8 to 15 and the product at 16 to 31; the
  // trailing spaces in the expected strings check the padding too.
  EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 14), "CANON ");
  EXPECT_EQ(std::string(r.data.begin() + 16, r.data.begin() + 26), "IX-40015G ");
}

TEST(VscanCommands, ExtendedInquiryReportsRangesAndCapabilities) {
  auto d = Make();
  // Byte 1 set to 1 asks for a vital product data page, here 0xF0, with an allocation length of
  // 0x82, which is 130 bytes.
  Result r = In(d.get(), {0x12, 0x01, 0xF0, 0, 0x82, 0}, 130);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 130u);
  const Bytes ranges = {0x0F, 0xA0, 0x0F, 0xA0, 0x11, 0x0F, 0xA0, 0x0F, 0xA0, 0x00, 0x3C, 0x00, 0x3C};
  EXPECT_EQ(Bytes(r.data.begin() + 5, r.data.begin() + 18), ranges);
  EXPECT_EQ(Get32(r.data, 20), 4000u);
  EXPECT_EQ(Get32(r.data, 24), 5904u);
  const Bytes caps = {
      0x40, 0x01, 0x01, 0x68, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x0E, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04,
      0x00, 0x00, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xA0, 0x00, 0x01, 0x00, 0x50, 0x0F, 0xA0, 0x00, 0xA0,
      0x00, 0x50, 0x00, 0x50, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x05, 0xC8, 0x02, 0x26, 0x26, 0x26,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD6, 0x01, 0x9B, 0x00, 0xDF, 0x02, 0x3F, 0x3F, 0x3F,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8};
  // The capability table is 92 bytes and runs from offset 38 to the end of the 130-byte reply;
  // offsets 18, 19 and 28 to 37 are never checked.
  EXPECT_EQ(Bytes(r.data.begin() + 38, r.data.end()), caps);
}

TEST(VscanCommands, ScanModePagesAsReported) {
  auto d = Make();
  // Opcode 0xD5 takes the page in byte 2 (0x20 here) and the length in byte 4 (0x26, which is 38).
  Result r = In(d.get(), {0xD5, 0, 0x20, 0, 0x26, 0}, 38);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 38u);
  const Bytes head = {0x25, 0, 0, 0, 0x20, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02,
                      0x01, 0x19, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 22), head);
  Result p2 = In(d.get(), {0xD5, 0, 0x02, 0, 0x0C, 0}, 12);
  ASSERT_EQ(p2.status, 0);
  EXPECT_EQ(p2.data, (Bytes{0x0B, 0, 0, 0, 0x02, 0x06, 0x80, 0x05, 0x27, 0x10, 0, 0}));
}

TEST(VscanCommands, DefinedScanModeComesBack) {
  auto d = Make();
  // Fields left unset keep Mode's defaults, so the read-back bytes below are those of the fields
  // that were set.
  Mode m;
  m.speed = 4;
  m.format = 0x22;
  m.gain[1] = 63;
  m.offset[0] = -25;
  m.shutter[2] = 890;
  ASSERT_EQ(DefineMode(d.get(), m), 0);
  Result r = In(d.get(), {0xD5, 0, 0x20, 0, 0x26, 0}, 38);
  EXPECT_EQ(r.data[15], 4);
  EXPECT_EQ(r.data[20], 0x22);
  EXPECT_EQ(r.data[23], 63);
  // 281 is 256 + 25: bit 8 carries the sign and the low bits the magnitude.
  EXPECT_EQ(Get16(r.data, 25), 281u);  // sign-magnitude -25
  EXPECT_EQ(Get16(r.data, 35), 890u);
  // Bytes 16 and 17 still hold the 0x01 and 0x19 of the default page, so defining a mode leaves
  // them alone.
  EXPECT_EQ(r.data[16], 0x01);
  EXPECT_EQ(r.data[17], 0x19);
}

TEST(VscanCommands, WindowHeaderAndDescriptor) {
  auto d = Make();
  // The arguments run x resolution, y resolution, x, y, width, length, bits per pixel, in the
  // order the driver's GetWindow returns them.
  ASSERT_EQ(SetWindow(d.get(), 4000, 500, 0, 0, 4000, 5904, 14), 0);
  for (uint8_t op : {0x25, 0xF1}) {
    Result r = In(d.get(), {op, 0x01, 0, 0, 0, 0, 0, 0, 72, 0}, 72);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.data.size(), 72u);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 8), (Bytes{0, 0x46, 0, 0, 0, 0, 0, 0x40}));
  }
  Result r = In(d.get(), {0x25, 0x01, 0, 0, 0, 0, 0, 0, 72, 0}, 72);
  // The descriptor follows the 8-byte header, so the y resolution, the length and the bit depth
  // are read at 8 plus their descriptor offsets.
  EXPECT_EQ(Get16(r.data, 8 + 4), 500u);
  EXPECT_EQ(Get32(r.data, 8 + 18), 5904u);
  EXPECT_EQ(r.data[8 + 26], 14);
}

TEST(VscanCommands, FilmStatusFollowsTheMechanism) {
  auto d = Make({{"VSCAN_HOLDER", "pos"}});
  ASSERT_EQ(Move(d.get(), 1, 4, 670), 0);
  ASSERT_EQ(Frame(d.get(), 12), 0);
  // The first byte of the 0xE0 block is the autofocus mode (7 is refused further down) and the
  // fourth is 200; the status echoes them in bytes 0 and 7.
  ASSERT_EQ(Exec(d.get(), {0xE0, 0, 0, 0, 0, 0, 0, 0, 8, 0}, Direction::kOut,
                {2, 0, 0, 200, 0, 0, 0, 0}).status, 0);
  Result r = In(d.get(), {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 28);
  ASSERT_EQ(r.data.size(), 28u);
  EXPECT_EQ(r.data[0], 2);
  EXPECT_EQ(r.data[1], 4);
  EXPECT_EQ(Get16(r.data, 2), 670u);
  // The frame value sits in the upper five bits of byte 4.
  EXPECT_EQ(r.data[4] >> 3, 12);
  EXPECT_EQ(r.data[7], 200);
  // An allocation length of 0x19 cuts the reply to 25 bytes, even though the buffer would take 28.
  Result shortform = In(d.get(), {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x19, 0}, 28);
  EXPECT_EQ(shortform.data.size(), 25u);
}

TEST(VscanCommands, MovesBeyondTravelAreRefusedAndNothingMoves) {
  auto d = Make();
  // Trace: the position starts at 1001; +20000 and a selector 3 move of 2000 are both refused, a
  // selector 3 move of 1 is accepted, and the status then reads 1000, so refused moves leave the
  // carriage where it was.
  ASSERT_EQ(Move(d.get(), 1, 4, 1001), 0);
  Result r = Exec(d.get(), {0xE6, 1, 2, 0x4E, 0x20, 0, 0, 0, 0, 0});  // +20000
  EXPECT_EQ(r.status, vscan::kStatusCheckCondition);
  EXPECT_EQ(r.key, 0x05);
  EXPECT_EQ(Move(d.get(), 1, 3, 2000), vscan::kStatusCheckCondition);
  EXPECT_EQ(Move(d.get(), 1, 3, 1), 0);
  Result st = In(d.get(), {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 28);
  EXPECT_EQ(Get16(st.data, 2), 1000u);
  // The travel probe of the head axis finds a finite end by halving.
  ASSERT_EQ(Move(d.get(), 0, 4, 100), 0);
  // Each refused step halves n and each accepted one adds it to y, so the loop ends once n reaches
  // 0, with y at the last position the head reached.
  int y = 100;
  for (int n = 20000; n > 0;) {
    if (Move(d.get(), 0, 2, n) != 0)
      n /= 2;
    else
      y += n;
  }
  EXPECT_GT(y, 5000);
  EXPECT_LT(y, 20000);
}

TEST(VscanCommands, LampReportsOnTimeInSeconds) {
  // The lamp reply holds the on state in byte 0, the seconds on in bytes 1 to 4, and byte 5; the
  // upper bound of 310 leaves room for time passing before the query.
  auto d = Make({{"VSCAN_LAMP_ON", "300"}});
  Result r = In(d.get(), {0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0}, 10);
  ASSERT_EQ(r.data.size(), 10u);
  EXPECT_EQ(r.data[0], 1);
  EXPECT_GE(Get32(r.data, 1), 300u);
  EXPECT_LT(Get32(r.data, 1), 310u);
  EXPECT_EQ(r.data[5], 0);
  ASSERT_EQ(Lamp(d.get(), false), 0);
  r = In(d.get(), {0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0}, 10);
  // Once the lamp is off, every byte is zero, the on time included.
  EXPECT_EQ(r.data, Bytes(10, 0));
}

TEST(VscanCommands, RefusalsCarryFixedFormatSense) {
  struct Case {
    const char* what;
    Bytes cdb;
    Direction dir;
    Bytes out;
    uint8_t key, asc;
  };
  // Every case expects sense key 5, the standard illegal request key; the ASC tells apart a bad
  // opcode, a bad field in the command block, a bad parameter field, a short parameter list and a
  // command out of sequence.
  const Case cases[] = {
      {"unknown opcode", {0xC1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::kNone, {}, 5, 0x20},
      {"six-byte opcode in ten bytes", {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::kNone, {}, 5, 0x24},
      {"inquiry of an unknown page", {0x12, 1, 0xF1, 0, 0x82, 0}, Direction::kIn, {}, 5, 0x24},
      {"scan mode page 30h", {0xD5, 0, 0x30, 0, 0x26, 0}, Direction::kIn, {}, 5, 0x24},
      {"lamp value 2", {0xE7, 0, 2, 0, 0, 0, 0, 0, 0, 0}, Direction::kNone, {}, 5, 0x24},
      {"frame value 32", {0xE8, 32, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::kNone, {}, 5, 0x24},
      {"move selector 5", {0xE6, 1, 5, 0, 0, 0, 0, 0, 0, 0}, Direction::kNone, {}, 5, 0x24},
      {"read with no scan", {0x28, 0x10, 0, 0, 0, 0, 0, 0x10, 0, 0}, Direction::kIn, {}, 5, 0x2C},
      {"short window", {0x24, 0, 0, 0, 0, 0, 0, 0, 8, 0}, Direction::kOut, Bytes(8, 0), 5, 0x1A},
      {"autofocus mode 7", {0xE0, 0, 0, 0, 0, 0, 0, 0, 8, 0}, Direction::kOut, {7, 0, 0, 0, 0, 0, 0, 0}, 5, 0x26},
      {"mode select in other units", {0x15, 0x10, 0, 0, 12, 0}, Direction::kOut,
       {0, 0, 0, 0, 3, 6, 0, 0, 0x03, 0xE8, 0, 0}, 5, 0x26},
  };
  auto d = Make();
  for (const Case& c : cases) {
    // Inquiries get a 200-byte buffer, so the empty data check shows a refusal returns nothing
    // even when there is room.
    Result r = c.dir == Direction::kIn ? In(d.get(), c.cdb, 200) : Exec(d.get(), c.cdb, c.dir, c.out);
    EXPECT_EQ(r.status, vscan::kStatusCheckCondition) << c.what;
    EXPECT_EQ(r.key, c.key) << c.what;
    EXPECT_EQ(r.asc, c.asc) << c.what;
    EXPECT_TRUE(r.data.empty()) << c.what;
  }
  // Sense is read once; afterwards there is none.
  EXPECT_FALSE(vscan::DeviceSensePending(d.get()));
  // The fixed unit and the page as the driver sends them are accepted.
  EXPECT_EQ(Out(d.get(), {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 0, 3, 6, 0, 0, 0x0F, 0xA0, 0, 0}).status, 0);
}

TEST(VscanCommands, InvalidScanModesAndWindowsAreRefused) {
  auto d = Make();
  // Each bad mode differs from the defaults in one field, so each refusal comes from that field
  // alone: gain 63 is accepted elsewhere, and formats 0 to 3, 0x22 and 0x23 are too.
  Mode bad_gain;
  bad_gain.gain[2] = 64;
  Mode bad_format;
  bad_format.format = 0x04;
  Mode bad_speed;
  bad_speed.speed = 200;
  for (const Mode& m : {bad_gain, bad_format, bad_speed})
    EXPECT_EQ(DefineMode(d.get(), m), vscan::kStatusCheckCondition);
  // Each window differs in one argument from the 4000 by 16 line window: x of 100 with width 4000,
  // 6000 lines against the 5904 the scanner reports, resolution 50, and 12 bits.
  EXPECT_EQ(SetWindow(d.get(), 4000, 4000, 100, 0, 4000, 16, 16), vscan::kStatusCheckCondition);
  EXPECT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 6000, 16), vscan::kStatusCheckCondition);
  EXPECT_EQ(SetWindow(d.get(), 50, 4000, 0, 0, 4000, 16, 16), vscan::kStatusCheckCondition);
  EXPECT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 16, 12), vscan::kStatusCheckCondition);
}

TEST(VscanCommands, DataStatusAndReadsFollowTheFormat) {
  struct Case {
    int format, bpp;
    uint32_t line_bytes;
  };
  // Formats 0 to 3 deliver 4040 samples a line and 0x22 and 0x23 deliver 4000; three channels take
  // 2 bytes a sample at 14 or 16 bits and 1 byte at 8, so 4040 × 6 = 24240.
  const Case cases[] = {{0, 14, 4040 * 6}, {2, 16, 4040 * 6}, {3, 8, 4040 * 3},
                        {0x22, 16, 4000 * 6}, {0x23, 8, 4000 * 3}, {1, 16, 4040 * 6}};
  auto d = Make({{"VSCAN_LAMP_ON", "100"}});
  for (const Case& c : cases) {
    Mode m;
    m.format = c.format;
    ASSERT_EQ(DefineMode(d.get(), m), 0);
    ASSERT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 10, c.bpp), 0);
    // SCAN (opcode 0x1B) with a single data byte starts the transfer that the following READs
    // drain.
    ASSERT_EQ(Out(d.get(), {0x1B, 0, 0, 0, 1, 0}, {0}).status, 0);
    // Element 0 falls by each READ's length as shown below, 1 is the line size and 2 the line
    // count; 3 equals 0 before anything is read.
    auto st = DataStatus(d.get());
    EXPECT_EQ(st[1], c.line_bytes) << c.format;
    EXPECT_EQ(st[2], 10u);
    EXPECT_EQ(st[0], st[1] * st[2]);
    EXPECT_EQ(st[3], st[0]);
    // A READ of one and a half lines, then the rest; then nothing is left.
    uint32_t first = c.line_bytes * 3 / 2;
    Result a = In(d.get(), {0x28, 0x10, 0, 0, 0, 0, static_cast<uint8_t>(first >> 16),
                            static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first), 0},
                  first);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(DataStatus(d.get())[0], st[0] - first);
    uint32_t rest = st[0] - first;
    Result b = In(d.get(), {0x28, 0x10, 0, 0, 0, 0, static_cast<uint8_t>(rest >> 16),
                            static_cast<uint8_t>(rest >> 8), static_cast<uint8_t>(rest), 0},
                  rest);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.data.size(), rest);
    EXPECT_EQ(DataStatus(d.get()), (std::vector<uint32_t>{0, 0, 0, 0}));
    // 14-bit samples never exceed the converter's range.
    if (c.format == 0) {
      // Samples are 16-bit little-endian, low byte first; 16383 is 2^14 − 1.
      for (size_t i = 0; i + 1 < a.data.size(); i += 2) ASSERT_LE(a.data[i] | a.data[i + 1] << 8, 16383);
    }
  }
}

TEST(VscanCommands, ReadingInOneOrManyPiecesGivesTheSameLines) {
  auto one = Make({{"VSCAN_LAMP_ON", "100"}, {"VSCAN_SEED", "7"}});
  auto two = Make({{"VSCAN_LAMP_ON", "100"}, {"VSCAN_SEED", "7"}});
  for (auto* d : {one.get(), two.get()}) {
    ASSERT_EQ(DefineMode(d, Mode{}), 0);
    ASSERT_EQ(SetWindow(d, 4000, 4000, 0, 0, 4000, 40, 16), 0);
    ASSERT_EQ(Move(d, 1, 4, 300), 0);
  }
  Bytes a = ScanAll(one.get(), false, 65536);
  // 1000 does not divide the 24240-byte line, so the pieces end in the middle of lines.
  Bytes b = ScanAll(two.get(), false, 1000);  // cuts lines
  ASSERT_EQ(a.size(), 40u * 24240);
  // The noise differs per scan, the picture does not: compare line means.
  for (int line = 0; line < 40; line += 13) {
    double ma = 0, mb = 0;
    for (int i = 0; i < 24240; i += 2) {
      ma += a[line * 24240 + i] | a[line * 24240 + i + 1] << 8;
      mb += b[line * 24240 + i] | b[line * 24240 + i + 1] << 8;
    }
    EXPECT_NEAR(ma / 12120, mb / 12120, 20.0) << line;
  }
}

TEST(VscanCommands, ReadPastTheEndDeliversTheRestWithSense) {
  auto d = Make({{"VSCAN_LAMP_ON", "100"}});
  ASSERT_EQ(DefineMode(d.get(), Mode{}), 0);
  ASSERT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 2, 16), 0);
  ASSERT_EQ(Out(d.get(), {0x1B, 0, 0, 0, 1, 0}, {0}).status, 0);
  // 65535 bytes are asked for and only 2 × 24240 = 48480 are held; the reply carries all of those
  // with check condition and sense key 0.
  Result r = In(d.get(), {0x28, 0x10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 65535);
  EXPECT_EQ(r.status, vscan::kStatusCheckCondition);
  EXPECT_EQ(r.data.size(), 2u * 24240);
  EXPECT_EQ(r.key, 0);
}

TEST(VscanCommands, StartUpAndFaults) {
  {
    // At 600000 ms the device is still starting when the commands arrive, so TEST UNIT READY
    // reports not ready (02/04) and the move is refused; the variable is unset afterwards so that
    // later devices do not inherit it.
    setenv("VSCAN_STARTUP_MS", "600000", 1);
    vscan::Device* raw = vscan::DeviceCreate();
    DevicePtr d(raw);
    Result r = Exec(d.get(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.key, 0x02);
    EXPECT_EQ(r.asc, 0x04);
    EXPECT_EQ(Move(d.get(), 1, 4, 10), vscan::kStatusCheckCondition);
    unsetenv("VSCAN_STARTUP_MS");
  }
  // never_ready keeps TEST UNIT READY failing while other commands go through; the sense fault
  // hits the second 0xE6 command (the move below is the first), and read_fail the second READ.
  auto d = Make({{"VSCAN_FAULTS", "never_ready, sense=E6/06/28/00@2, read_fail@2"},
                 {"VSCAN_LAMP_ON", "100"}});
  EXPECT_EQ(Exec(d.get(), {0, 0, 0, 0, 0, 0}).key, 0x02);
  EXPECT_EQ(Move(d.get(), 1, 4, 10), 0);
  Result moved = Exec(d.get(), {0xE6, 1, 4, 0, 20, 0, 0, 0, 0, 0});
  EXPECT_EQ(moved.key, 0x06);
  EXPECT_EQ(moved.asc, 0x28);
  EXPECT_EQ(Move(d.get(), 1, 4, 30), 0);
  ASSERT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 8, 16), 0);
  ASSERT_EQ(Out(d.get(), {0x1B, 0, 0, 0, 1, 0}, {0}).status, 0);
  const Bytes read = {0x28, 0x10, 0, 0, 0, 0, 0, 0x5E, 0xB0, 0};  // one line
  EXPECT_EQ(In(d.get(), read, 24240).status, 0);
  Result failed = In(d.get(), read, 24240);
  EXPECT_EQ(failed.key, 0x03);
  EXPECT_TRUE(failed.data.empty());
  // Only the second READ fails: the third succeeds and the scan goes on.
  EXPECT_EQ(In(d.get(), read, 24240).status, 0);
}

TEST(VscanCommands, UnusableConfigurationIsRefused) {
  // Each entry sets one unusable value, so a null result shows that this value alone made
  // MakeDevice refuse.
  for (auto env : {std::pair<const char*, const char*>{"VSCAN_HOLDER", "roll"},
                   {"VSCAN_FAULTS", "melt@1"},
                   {"VSCAN_FAULTS", "sense=XYZ"},
                   {"VSCAN_BUS_RATE", "fast"},
                   {"VSCAN_FILM", "/nonexistent/film.tif"},
                   {"VSCAN_FILM_KIND", "sepia"},
                   {"VSCAN_DUST", "20000"},
                   {"VSCAN_JITTER", "-1"}}) {
    vscan::Device* d = MakeDevice({env});
    EXPECT_EQ(d, nullptr) << env.first << "=" << env.second;
    vscan::DeviceDestroy(d);
  }
}

TEST(VscanCommands, LogHasOneLinePerCommand) {
  std::string path = testing::TempDir() + "vscan_log_test.txt";
  // The old log is removed first, so the line count reflects only this device's commands.
  std::remove(path.c_str());
  {
    auto d = Make({{"VSCAN_LOG", path.c_str()}});
    Exec(d.get(), {0, 0, 0, 0, 0, 0});
    // An absolute move to 20000 is beyond the carriage travel seen above, so the second log line
    // records a refusal with its sense.
    Move(d.get(), 1, 4, 20000);
  }
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_TRUE(f);
  char line[256];
  std::vector<std::string> lines;
  while (std::fgets(line, sizeof line, f)) lines.push_back(line);
  std::fclose(f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "cmd 00 00 00 00 00 00 none 0 -> 00 0\n");
  EXPECT_NE(lines[1].find("cmd E6 01 04 4E 20"), std::string::npos);
  EXPECT_NE(lines[1].find("sense 5/3B/0B"), std::string::npos);
}

// Front ends may call from several threads; the device serialises them.
TEST(VscanCommands, CommandsFromSeveralThreadsAreSerialised) {
  auto d = Make({{"VSCAN_LAMP_ON", "100"}});
  ASSERT_EQ(SetWindow(d.get(), 4000, 4000, 0, 0, 4000, 64, 16), 0);
  // The reader starts a scan and reads 32 one-line pieces of the 64-line window while the main
  // thread queries status; every status reply must still arrive whole at 28 bytes.
  std::thread reader([&] {
    Out(d.get(), {0x1B, 0, 0, 0, 1, 0}, {0});
    for (int i = 0; i < 32; ++i) {
      uint8_t cdb[10] = {0x28, 0x10, 0, 0, 0, 0, 0, 0x5E, 0xB0, 0};
      std::vector<uint8_t> line(24240);
      uint32_t n = 0;
      vscan::DeviceExecute(d.get(), cdb, 10, Direction::kIn, line.data(), 24240, &n);
    }
  });
  for (int i = 0; i < 200; ++i) {
    Result r = In(d.get(), {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0}, 28);
    EXPECT_EQ(r.data.size(), 28u);
    vscan::DeviceSensePending(d.get());
    // This device was made without VSCAN_LOG, so the message goes nowhere; the call is there to
    // run alongside the reader.
    vscan::DeviceLog(d.get(), "ignored without a log");
  }
  reader.join();
}

}  // namespace

}  // namespace lumbra::test
