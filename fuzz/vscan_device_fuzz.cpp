// The virtual scanner's command parser on arbitrary command sequences. Each
// input is read as a series of commands:
//   1 byte   block length - 1 (mod 12), then that many block bytes
//   1 byte   direction: low two bits 0 none, 1 in, 2 out, 3 the byte itself;
//            bit 6 set: no data buffer at all
//   2 bytes  data length (big-endian); for data out, that many data bytes
//            follow (missing bytes are zero)
//   1 byte   bit 0 set: read the sense afterwards
// The first byte of the input picks the holder. Every block and data buffer
// is a heap allocation of its exact size, so a read or write past either is
// caught. The device must answer GOOD or CHECK CONDITION, never move more
// data than asked or in the wrong direction, and keep sense for every CHECK
// CONDITION.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device.h"

namespace {

using vscan::Direction;

constexpr int kMaxCommands = 32;

struct Input {
  const uint8_t* p;
  size_t n;
  bool Empty() const { return n == 0; }
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

[[noreturn]] void Fail(const char* what, int opcode) {
  std::fprintf(stderr, "vscan device: %s (opcode %02Xh)\n", what, opcode);
  std::abort();
}

vscan::Device* NewDevice(uint8_t holder) {
  static const char* const kHolders[] = {"neg", "pos", "none"};
  setenv("VSCAN_HOLDER", kHolders[holder % 3], 1);
  vscan::Device* d = vscan::DeviceCreate();
  if (!d) Fail("the device could not be created", 0);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Ready at once, lamp warm, nothing injected, no log: the commands alone
  // decide what happens.
  setenv("VSCAN_STARTUP_MS", "0", 1);
  setenv("VSCAN_LAMP_ON", "60", 1);
  unsetenv("VSCAN_FAULTS");
  unsetenv("VSCAN_LOG");
  unsetenv("VSCAN_FILM");
  unsetenv("VSCAN_BUS_RATE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  vscan::Device* d = NewDevice(in.Byte());
  for (int i = 0; i < kMaxCommands && !in.Empty(); ++i) {
    const int cdb_length = 1 + in.Byte() % 12;
    std::unique_ptr<uint8_t[]> cdb(new uint8_t[cdb_length]);
    for (int k = 0; k < cdb_length; ++k) cdb[k] = in.Byte();
    const int opcode = cdb[0];

    const uint8_t how = in.Byte();
    static const Direction kDirections[3] = {Direction::kNone, Direction::kIn, Direction::kOut};
    const Direction direction = (how & 3) == 3 ? static_cast<Direction>(how) : kDirections[how & 3];
    const bool no_buffer = how & 0x40;
    uint32_t length = static_cast<uint32_t>(in.Byte()) << 8;
    length |= in.Byte();

    std::unique_ptr<uint8_t[]> buffer;
    if (!no_buffer) {
      buffer.reset(new uint8_t[length ? length : 1]);
      if (direction == Direction::kOut) {
        for (uint32_t k = 0; k < length; ++k) buffer[k] = in.Byte();
      } else {
        std::memset(buffer.get(), 0xA5, length ? length : 1);
      }
    }
    uint32_t transferred = 0xFFFFFFFFu;
    const int status =
        vscan::DeviceExecute(d, cdb.get(), cdb_length, direction, buffer.get(), length, &transferred);

    if (status != vscan::kStatusGood && status != vscan::kStatusCheckCondition)
      Fail("a status byte other than GOOD or CHECK CONDITION", opcode);
    if (transferred > (buffer ? length : 0)) Fail("more data moved than the buffer holds", opcode);
    if (transferred != 0 && direction != Direction::kIn) Fail("data moved against the direction", opcode);
    if (status == vscan::kStatusCheckCondition && !vscan::DeviceSensePending(d))
      Fail("CHECK CONDITION without sense", opcode);

    if (in.Byte() & 1) {
      uint8_t sense[18];
      const int n = vscan::DeviceRequestSense(d, sense, sizeof sense);
      if (n != 18 || (sense[0] & 0x7F) != 0x70) Fail("sense data not in fixed format", opcode);
      if (vscan::DeviceSensePending(d)) Fail("sense still pending after it was read", opcode);
    }
  }
  vscan::DeviceDestroy(d);
  return 0;
}
