// Trace printers for the commands whose checks are mostly about the block.
#include "commands/trace.h"

#include <cstdio>
#include <cstring>

#include "commands/byte_order.h"

namespace lumbra {

// An int, so the commands' if (debug) tests treat any nonzero value as on.
int debug = 1;

namespace {

const char kUnexpected[] = "- UNEXPECTED VALUES: ";

// Expected blocks as built, in host order: a 16-bit length in bytes 7-8
// shows low byte first here.
constexpr uint8_t kTestUnitReadyCdb[6] = {0x00, 0, 0, 0, 0, 0};
constexpr uint8_t kReserveUnitCdb[6] = {0x16, 0, 0, 0, 0, 0};
constexpr uint8_t kReleaseUnitCdb[6] = {0x17, 0, 0, 0, 0, 0};
constexpr uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 0x0C, 0};
constexpr uint8_t kScanCdb[6] = {0x1B, 0, 0, 0, 0x01, 0};
constexpr uint8_t kScanForThumbnailCdb[6] = {0xD8, 0, 0, 0, 0x01, 0};
constexpr uint8_t kCancelCdb[10] = {0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Byte 8 of these blocks is the length of their data: 8 for EXECUTE AF/AE, 10 (0x0A) for GET LAMP,
// matching sizeof(LampInfo), and 4 for the LED.
constexpr uint8_t kExecuteAfAeCdb[10] = {0xE0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0};
constexpr uint8_t kGetLampCdb[10] = {0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0};
constexpr uint8_t kControlLedCdb[10] = {0xF3, 0, 0, 0, 0, 0, 0, 0, 0x04, 0};
// The 12 bytes that ModeSelectUnits builds, before conversion: 0xA0 0x0F at bytes 8-9 is 4000
// stored low byte first.
constexpr uint8_t kModeSelectData[12] = {0, 0, 0, 0, 0x03, 0x06, 0, 0, 0xA0, 0x0F, 0, 0};

bool Differs(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(a, b, n) != 0; }

}  // namespace

void DumpHex(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) std::printf("%02x ", bytes[i]);
}

void TraceCdbCheck(const char* heading, const char* marker, const uint8_t* expected,
                   const uint8_t* cdb, int length) {
  // A null block prints nothing at all, not even a line end, so the second, data-only call of a
  // printer built on this function stays silent.
  if (cdb == nullptr) return;
  std::fputs(heading, stdout);
  // A matching block prints only its heading; a mismatch appends the marker and all length bytes
  // on the same line.
  if (Differs(cdb, expected, length)) {
    if (marker != nullptr) std::fputs(marker, stdout);
    DumpHex(cdb, length);
  }
  std::fputs("\n", stdout);
}

void TraceTestUnitReady(const uint8_t* cdb) {
  TraceCdbCheck("TEST UNIT READY ", kUnexpected, kTestUnitReadyCdb, cdb, 6);
}

void TraceReserveUnit(const uint8_t* cdb) {
  TraceCdbCheck("RESERVE UNIT ", kUnexpected, kReserveUnitCdb, cdb, 6);
}

void TraceReleaseUnit(const uint8_t* cdb) {
  TraceCdbCheck("RELEASE UNIT ", kUnexpected, kReleaseUnitCdb, cdb, 6);
}

void TraceCancel(const uint8_t* cdb) {
  TraceCdbCheck("CANCEL ", kUnexpected, kCancelCdb, cdb, 10);
}

void TraceScanForThumbnail(const uint8_t* cdb) {
  // No marker here: a differing block is dumped straight after the heading.
  TraceCdbCheck("SCAN FOR THUMBNAIL ", nullptr, kScanForThumbnailCdb, cdb, 6);
}

void TraceScan(const uint8_t* cdb, const uint8_t* data) {
  TraceCdbCheck("SCAN ", kUnexpected, kScanCdb, cdb, 6);
  // The window list goes on its own indented line, and only window 0 is expected.
  if (data != nullptr && data[0] != 0) std::printf("\tUNEXPECTED window_id: %d\n", data[0]);
}

void TraceModeSelect(const uint8_t* cdb, const uint8_t* data) {
  TraceCdbCheck("MODE SELECT ", "- UNEXPECTED CDB: ", kModeSelectCdb, cdb, 6);
  // The data table is in host order, so this printer must run before ConvertModeSelectData.
  if (data != nullptr && Differs(data, kModeSelectData, 12)) {
    std::fputs("\tUNEXPECTED VALUES: ", stdout);
    DumpHex(data, 12);
    std::fputs("\n", stdout);
  }
}

void TraceRead(const uint8_t* cdb) {
  if (cdb == nullptr) return;
  std::fputs("READ ", stdout);
  if (cdb[0] != 0x28) std::printf("SOMETHING IS WRONG: MISMATCHED OPCODE: %02x ", cdb[0]);
  if (cdb[1] != 0) std::printf("flags: %02x ", cdb[1]);
  if (cdb[2] != 0) std::printf("data_type_code: %d ", cdb[2]);
  if (cdb[3] != 0) std::printf("reserved: %02x ", cdb[3]);
  // The trace sees the block before ConvertReadCdb, so bytes 7-8 read back with Load16 as the low
  // 16 bits of the length and byte 6 as its top byte: a length of 0x012345 shows data_length_msb:
  // 01 and data_length: 9029.
  if (Load16(cdb + 4) != 0) std::printf("data_type_qualifier: %02x ", Load16(cdb + 4));
  if (cdb[6] != 0) std::printf("data_length_msb: %02x ", cdb[6]);
  std::printf("data_length: %d ", Load16(cdb + 7));
  if (cdb[9] != 0) std::printf("control: %02x ", cdb[9]);
  std::fputs("\n", stdout);
}

void TraceExecuteAfAe(const uint8_t* cdb, const uint8_t* data) {
  if (cdb != nullptr) {
    std::fputs("EXECUTE AF/AE ", stdout);
    if (Differs(cdb, kExecuteAfAeCdb, 10)) {
      std::fputs("cdb: ", stdout);
      DumpHex(cdb, 10);
    }
  }
  if (data != nullptr) {
    std::printf("data: unknown1: %d %d %d focus_pos: %d unknown2 %d unknown3 %d ", data[0], data[1],
                data[2], data[3], Load16(data + 4), Load16(data + 6));
  }
  // One line end for the whole call, whichever parts were given; a differing block is dumped
  // before the data on that same line.
  if (cdb != nullptr || data != nullptr) std::fputs("\n", stdout);
}

void TraceMovePosition(const uint8_t* cdb) {
  if (cdb == nullptr) return;
  // The position is read from bytes 3-4 before ConvertMovePositionCdb, so it shows the value the
  // caller gave, cut to 16 bits.
  std::printf("MOVE POSITION %02x %02x pos: %d\n", cdb[1], cdb[2], Load16(cdb + 3));
}

void TraceSetLamp(const uint8_t* cdb) {
  if (cdb == nullptr) return;
  std::fputs("SET LAMP ", stdout);
  // Only values of exactly 1, or both 0, are named; with both lamps on, the two messages follow
  // each other on the line, and any other value prints only the heading.
  if (cdb[2] == 1) std::fputs("visible lamp on", stdout);
  if (cdb[3] == 1) std::fputs("infrared lamp on", stdout);
  if (cdb[2] == 0 && cdb[3] == 0) std::fputs("lamps off", stdout);
  std::fputs("\n", stdout);
}

void TraceSetFrame(const uint8_t* cdb) {
  if (cdb == nullptr) return;
  std::printf("SET FRAME unknown1 = %d\n", cdb[1]);
}

// Heading and answer share one line: the heading has no line end.
void TraceGetLamp(const uint8_t* cdb, const LampInfo* lamp) {
  if (cdb != nullptr) {
    std::fputs("GET LAMP ", stdout);
    if (Differs(cdb, kGetLampCdb, 10)) {
      std::fputs("- UNEXPECTED VALUES: cdb: ", stdout);
      DumpHex(cdb, 10);
    }
  }
  // Returning before the line end leaves the heading open for the data-only call.
  if (lamp == nullptr) return;
  if (lamp->visible_on == 1)
    std::printf("visible lamp has been on for %d seconds ",
                static_cast<int32_t>(lamp->visible_seconds));
  if (lamp->infrared_on == 1)
    std::printf("infrared lamp has been on for %d seconds ",
                static_cast<int32_t>(lamp->infrared_seconds));
  if (lamp->visible_on == 0 && lamp->infrared_on == 0) std::fputs("lamps off", stdout);
  std::fputs("\n", stdout);
}

void TraceControlLed(const uint8_t* cdb, const uint8_t* data) {
  if (cdb != nullptr) {
    std::fputs("CONTROL LED ", stdout);
    if (Differs(cdb, kControlLedCdb, 10)) {
      std::fputs("- UNEXPECTED CDB: ", stdout);
      DumpHex(cdb, 10);
    }
  }
  if (data != nullptr) std::printf("blink rate %d\n", data[0]);
}

void TraceSense(const uint8_t* sense) {
  if (sense == nullptr) return;
  std::fputs("SENSE ", stdout);
  // Bytes 12 and 13 of fixed-format sense data are the additional sense code and its qualifier.
  const uint8_t asc = sense[12], ascq = sense[13];
  if (asc == 0x80 && ascq == 0x1C)
    std::fputs("film loaded", stdout);
  else if (asc == 0x80 && ascq == 0x1D)
    std::fputs("film unloaded", stdout);
  else
    std::printf("unknown codes: asc %02x ascq %02x", asc, ascq);
  std::fputs("\n", stdout);
}

}  // namespace lumbra
