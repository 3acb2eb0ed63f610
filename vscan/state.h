// The device's state behind the opaque Device of device.h, and the helpers
// that the command handlers share.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "config.h"
#include "device.h"
#include "holder.h"
#include "lamp.h"
#include "scan.h"
#include "sensor.h"

namespace vscan {

// Scan-mode page 20h as the device keeps it.
struct ScanMode {
  int speed = 2;
  int format = 0;
  int gain[3] = {0, 0, 0};
  int offset_code[3] = {0, 0, 0};
  int shutter[3] = {500, 500, 500};
  int last = 0;  // byte 37, kept and reported
};

struct Device {
  mutable std::mutex mutex;
  std::mutex log_mutex;
  Config config;
  FILE* log = nullptr;
  Sensor sensor;
  Holder holder;

  // Device time: scaled milliseconds, from a large origin so that "already
  // on for s seconds" never reaches below zero.
  uint64_t now_ms = 0;
  uint32_t last_tick = 0;
  uint64_t ready_at_ms = 0;

  // Mechanism.
  bool ejected = false;
  uint64_t reinsert_at_ms = 0;
  int position = 0;       // holder position, carriage units
  int head_position = 0;  // second axis, selector 1 = 0
  int focus = 128;
  int frame_value = 0;
  int led_rate = 0;
  bool reserved = false;
  Lamp lamp, infrared;  // the infrared one with the infrared model (DeviceCreate)

  uint8_t window[64] = {};        // descriptors as on the wire
  uint8_t thumb_window[64] = {};
  ScanMode mode;

  Scan scan;
  uint64_t scans_started = 0;

  bool sense_pending = false;
  uint8_t sense[18] = {};
};

// Scaled device time now.
uint64_t DeviceNow(Device* d);

// True while a holder is in the scanner (not during the pause after an eject).
bool HolderPresent(Device* d);

// Records fixed-format sense and returns CHECK CONDITION.
int CheckCondition(Device* d, int key, int asc, int ascq, uint32_t information = 0,
                   int flags = 0);

// Big-endian field helpers.
inline uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
inline uint32_t Be24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | Be16(p + 1); }
inline uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | Be24(p + 1); }
inline void PutBe16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v >> 8); p[1] = static_cast<uint8_t>(v); }
inline void PutBe32(uint8_t* p, uint32_t v) { PutBe16(p, v >> 16); PutBe16(p + 2, v); }

// One command as the front end hands it over.
struct Command {
  const uint8_t* cdb;
  int cdb_length;
  Direction direction;
  uint8_t* data;
  uint32_t data_length;
  uint32_t* transferred;
};

// Command handlers, by family. Each returns the status byte.
int ExecuteMechanism(Device* d, const Command& c, bool* handled);
int ExecuteScanCommands(Device* d, const Command& c, bool* handled);

// Data phases: copies a reply of `size` bytes limited by the allocation
// length; checks that an out phase carries `needed` bytes.
int ReplyIn(Device* d, const Command& c, const uint8_t* reply, uint32_t size, uint32_t alloc);
bool HasDataOut(const Command& c, uint32_t needed);
// True when bytes [from, to] of the CDB are all zero.
bool CdbZero(const Command& c, int from, int to);

// Holder focus, position-dependent.
int BestFocus(Device* d, int position);

}  // namespace vscan
