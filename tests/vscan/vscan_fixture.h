// Helpers for the virtual scanner's tests: raw command blocks in, bytes out.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device.h"
#include "support/vscan_device.h"

namespace lumbra::test {

using Bytes = std::vector<uint8_t>;

// status stays -1 until DeviceExecute answers; key, asc and ascq are filled only on CHECK
// CONDITION.
struct Result {
  int status = -1;
  Bytes data;
  uint8_t key = 0, asc = 0, ascq = 0;
};

inline Result Exec(vscan::Device* d, const Bytes& cdb, vscan::Direction dir = vscan::Direction::kNone,
                  Bytes out = {}, uint32_t in_length = 0) {
  Result r;
  uint32_t transferred = 0;
  if (dir == vscan::Direction::kIn) {
    // Pre-filling with 0xEE makes bytes the device never wrote stand out; the resize then keeps
    // only the transferred bytes.
    r.data.assign(in_length, 0xEE);
    r.status = vscan::DeviceExecute(d, cdb.data(), static_cast<int>(cdb.size()), dir,
                                    r.data.data(), in_length, &transferred);
    r.data.resize(transferred);
  } else {
    // An empty out buffer is passed as a null pointer with length 0.
    r.status = vscan::DeviceExecute(d, cdb.data(), static_cast<int>(cdb.size()), dir,
                                    out.empty() ? nullptr : out.data(),
                                    static_cast<uint32_t>(out.size()), &transferred);
  }
  if (r.status == vscan::kStatusCheckCondition) {
    uint8_t sense[18] = {};
    // The sense is 18 bytes: an 8-byte header plus the additional length of 10 at byte 7. Masking
    // 0x7F ignores the valid bit on the 0x70 format code.
    EXPECT_EQ(vscan::DeviceRequestSense(d, sense, 18), 18);
    EXPECT_EQ(sense[0] & 0x7F, 0x70);
    EXPECT_EQ(sense[7], 10);
    r.key = sense[2] & 0x0F;
    r.asc = sense[12];
    r.ascq = sense[13];
  }
  return r;
}

inline Result In(vscan::Device* d, const Bytes& cdb, uint32_t length) {
  return Exec(d, cdb, vscan::Direction::kIn, {}, length);
}
inline Result Out(vscan::Device* d, const Bytes& cdb, const Bytes& data) {
  return Exec(d, cdb, vscan::Direction::kOut, data);
}

// Big-endian, the byte order the command blocks and parameter data use here.
inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v >> 16);
  Put16(b, at + 2, v);
}
// The bytes are promoted to int before the shift, so no bits are lost.
inline uint32_t Get16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }

struct Mode {
  int speed = 2, format = 2;
  int gain[3] = {0, 0, 0};
  // The default needs speed 2, format 2 and shutter 500 on each colour; gain and offset start at
  // zero.
  int offset[3] = {0, 0, 0};  // signed; sent as sign-magnitude
  int shutter[3] = {500, 500, 500};
};

inline int DefineMode(vscan::Device* d, const Mode& m) {
  Bytes p(38, 0);
  p[4] = 0x20;
  p[5] = 0x20;
  p[15] = static_cast<uint8_t>(m.speed);
  p[20] = static_cast<uint8_t>(m.format);
  for (int c = 0; c < 3; ++c) {
    p[22 + c] = static_cast<uint8_t>(m.gain[c]);
    int o = m.offset[c];
    // Sign-magnitude in 9 bits: a negative offset sets 0x100 and keeps the magnitude, e.g. -17
    // becomes 256+17 = 273 = 0x111.
    Put16(p, 25 + 2 * c, o < 0 ? 256 - o : o);
    Put16(p, 31 + 2 * c, m.shutter[c]);
  }
  // Byte 4 of the 0xD6 command block carries the 38-byte parameter length.
  return Out(d, {0xD6, 0x10, 0, 0, 38, 0}, p).status;
}

inline int SetWindow(vscan::Device* d, int x_res, int y_res, uint32_t x, uint32_t y,
                     uint32_t width, uint32_t length, int bpp, bool thumbnail = false) {
  // An 8-byte header whose bytes 6-7 hold the descriptor length of 64, then the descriptor at byte
  // 8: resolutions at 2 and 4, then x, y, width and length as 32-bit values at 6, 10, 14 and 18.
  Bytes w(72, 0);
  Put16(w, 6, 64);
  Put16(w, 8 + 2, x_res);
  Put16(w, 8 + 4, y_res);
  Put32(w, 8 + 6, x);
  Put32(w, 8 + 10, y);
  Put32(w, 8 + 14, width);
  Put32(w, 8 + 18, length);
  w[8 + 25] = 5;
  w[8 + 26] = static_cast<uint8_t>(bpp);
  // A thumbnail window goes out with opcode 0xF0 instead of 0x24; the 72-byte length is in byte 8.
  return Out(d, {static_cast<uint8_t>(thumbnail ? 0xF0 : 0x24), 0, 0, 0, 0, 0, 0, 0, 72, 0}, w)
      .status;
}

inline int Move(vscan::Device* d, int sel1, int sel2, int pos) {
  // The target position travels big-endian in bytes 3-4.
  return Exec(d, {0xE6, static_cast<uint8_t>(sel1), static_cast<uint8_t>(sel2),
                 static_cast<uint8_t>(pos >> 8), static_cast<uint8_t>(pos), 0, 0, 0, 0, 0})
      .status;
}

inline int Lamp(vscan::Device* d, bool on) {
  // Only the visible-lamp flag in byte 2 is set; byte 3 stays 0.
  return Exec(d, {0xE7, 0, static_cast<uint8_t>(on), 0, 0, 0, 0, 0, 0, 0}).status;
}

// SET LAMP with both flags: the visible and the infrared lamp.
inline int Lamps(vscan::Device* d, bool visible, bool infrared) {
  return Exec(d, {0xE7, 0, static_cast<uint8_t>(visible), static_cast<uint8_t>(infrared), 0, 0, 0,
                  0, 0, 0})
      .status;
}

inline int Frame(vscan::Device* d, int value) {
  return Exec(d, {0xE8, static_cast<uint8_t>(value), 0, 0, 0, 0, 0, 0, 0, 0}).status;
}

// Data status: total bytes, bytes per line, lines, total again.
inline std::vector<uint32_t> DataStatus(vscan::Device* d) {
  Result r = In(d, {0x34, 0, 0, 0, 0, 0, 0, 0, 28, 0}, 28);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data.size(), 28u);
  // Four big-endian 32-bit fields at offsets 8, 12, 16 and 20.
  return {Get32(r.data, 8), Get32(r.data, 12), Get32(r.data, 16), Get32(r.data, 20)};
}

// Starts a scan and reads all of it with READs of at most `chunk` bytes.
inline Bytes ScanAll(vscan::Device* d, bool thumbnail = false, uint32_t chunk = 65536,
                     uint32_t* line_bytes = nullptr) {
  // A thumbnail scan starts with 0xD8 instead of 0x1B.
  EXPECT_EQ(Out(d, {static_cast<uint8_t>(thumbnail ? 0xD8 : 0x1B), 0, 0, 0, 1, 0}, {0}).status, 0);
  auto st = DataStatus(d);
  if (line_bytes) *line_bytes = st[1];
  Bytes all;
  while (all.size() < st[0]) {
    // Each READ asks for min(chunk, remaining), sent as a 24-bit length in bytes 6-8. For example,
    // 96960 bytes with the default chunk take 65536, then 31424.
    uint32_t n = std::min<uint32_t>(chunk, st[0] - static_cast<uint32_t>(all.size()));
    Result r = In(d, {0x28, 0x10, 0, 0, 0, 0, static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0},
                  n);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data.size(), n);
    // Stops after a short or failed READ, which would otherwise repeat forever.
    if (r.data.size() != n) break;
    all.insert(all.end(), r.data.begin(), r.data.end());
  }
  return all;
}

struct DeviceDeleter {
  // Lets DevicePtr hand its device to DeviceDestroy when it goes out of scope.
  void operator()(vscan::Device* d) const { vscan::DeviceDestroy(d); }
};
using DevicePtr = std::unique_ptr<vscan::Device, DeviceDeleter>;

}  // namespace lumbra::test
