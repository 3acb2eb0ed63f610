/*
 * Creates the simulated scanner and runs its commands. DeviceCreate reads the configuration, loads
 * an optional film picture, opens the log, builds the holder and sensor, and starts a scaled
 * millisecond clock. DeviceExecute takes the device mutex for each command, checks the block
 * length and injected sense faults, then offers the command to the mechanism group and then to the
 * scan group, and logs the outcome. The helpers here (clock, holder presence, sense recording,
 * reply copying) are what those groups call while the mutex is held. Sense stays in the Device
 * until REQUEST SENSE or DeviceRequestSense reads it.
 */
#include "device.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "state.h"

namespace vscan {

namespace {

// Device time starts at this value, and ready_at_ms is this plus the configured startup time.
constexpr uint64_t kTimeOrigin = 1000000000000ULL;

// These windows are used until SET WINDOW replaces them. The normal window spans 4000 by 5904 at
// 4000 dpi; the thumbnail window is 160 dpi with length 1480.
void InitialWindow(uint8_t* w, bool thumbnail) {
  std::memset(w, 0, 64);
  PutBe16(w + 2, thumbnail ? 160 : 4000);
  PutBe16(w + 4, thumbnail ? 160 : 4000);
  PutBe32(w + 14, 4000);
  PutBe32(w + 18, thumbnail ? 1480 : 5904);
  w[25] = 5;   // multi-level RGB
  w[26] = 16;  // bits per sample
  w[40] = 100; // vendor bytes the scanner reports as 100
  w[41] = 100;
  if (thumbnail) w[46] = 2;
}

// Block length of the opcodes the scanner knows; 0 for the others.
int CdbLength(int opcode) {
  // An opcode that returns 0 is not length-checked and falls through to the command groups.
  switch (opcode) {
    case 0x00: case 0x03: case 0x12: case 0x15: case 0x16: case 0x17: case 0x1B:
    case 0xD5: case 0xD6: case 0xD8:
      return 6;
    case 0x24: case 0x25: case 0x28: case 0x34: case 0xE0: case 0xE1: case 0xE4:
    case 0xE6: case 0xE7: case 0xE8: case 0xEA: case 0xF0: case 0xF1: case 0xF3:
      return 10;
    default:
      return 0;
  }
}

void LogCommand(Device* d, const Command& c, int status) {
  if (!d->log) return;
  char text[160];
  // Each snprintf returns the characters it wrote, and n adds them up. Twelve CDB bytes take 36
  // characters, well within the 160-character buffer.
  int n = std::snprintf(text, sizeof text, "cmd");
  for (int i = 0; i < c.cdb_length && i < 12; ++i)
    n += std::snprintf(text + n, sizeof text - n, " %02X", c.cdb[i]);
  const char* dir = c.direction == Direction::kIn ? "in" : c.direction == Direction::kOut ? "out" : "none";
  n += std::snprintf(text + n, sizeof text - n, " %s %u -> %02X %u", dir, c.data_length, status,
                     c.transferred ? *c.transferred : 0);
  if (status == kStatusCheckCondition)
    std::snprintf(text + n, sizeof text - n, " sense %X/%02X/%02X", d->sense[2] & 0x0F,
                  d->sense[12], d->sense[13]);
  DeviceLog(d, "%s", text);
}

}  // namespace

uint64_t DeviceNow(Device* d) {
  uint32_t tick = lumbra::platform::TickCount();
  // The unsigned 32-bit difference survives a tick wrap: from 0xFFFFFFF0 to 0x10 it adds 0x20 ms
  // to the 64-bit clock.
  d->now_ms += static_cast<uint32_t>(tick - d->last_tick);
  d->last_tick = tick;
  return d->now_ms;
}

bool HolderPresent(Device* d) {
  // Reinsertion happens only when something asks about the holder, and it returns the carriage to
  // 0.
  if (d->ejected && DeviceNow(d) >= d->reinsert_at_ms) {
    d->ejected = false;
    d->position = 0;
  }
  return !d->ejected && d->holder.type != kHolderNone;
}

int BestFocus(Device* d, int position) {
  int type = d->holder.type;
  // The base focus is indexed by holder type, plus a sinusoid of position with a period of about
  // 1885 units (2π × 300).
  return phys::kBestFocus[type] +
         static_cast<int>(std::lround(phys::kFocusWander * std::sin(position / 300.0)));
}

int CheckCondition(Device* d, int key, int asc, int ascq, uint32_t information, int flags) {
  std::memset(d->sense, 0, sizeof d->sense);
  // Byte 0 gets the valid bit only when information is nonzero. Flags are ORed above the 4-bit
  // key, the information fills bytes 3-6, and the additional length 10 makes an 18-byte record.
  d->sense[0] = information ? 0xF0 : 0x70;  // valid bit when information is given
  d->sense[2] = static_cast<uint8_t>((key & 0x0F) | flags);
  PutBe32(d->sense + 3, information);
  d->sense[7] = 10;
  d->sense[12] = static_cast<uint8_t>(asc);
  d->sense[13] = static_cast<uint8_t>(ascq);
  d->sense_pending = true;
  return kStatusCheckCondition;
}

int ReplyIn(Device* d, const Command& c, const uint8_t* reply, uint32_t size, uint32_t alloc) {
  uint32_t n = std::min(size, alloc);
  // Direction only matters when something would be copied, so an allocation of 0 succeeds for a
  // command with no data phase.
  if (n > 0 && c.direction != Direction::kIn) return CheckCondition(d, 0x05, 0x24, 0x00);
  n = std::min(n, c.data_length);
  if (n > 0) std::memcpy(c.data, reply, n);
  if (c.transferred) *c.transferred = n;
  return kStatusGood;
}

bool HasDataOut(const Command& c, uint32_t needed) {
  // Needing 0 bytes always passes. Otherwise the command must send data out, have a buffer, and be
  // long enough.
  return needed == 0 || (c.direction == Direction::kOut && c.data && c.data_length >= needed);
}

// Both ends of the range are included.
bool CdbZero(const Command& c, int from, int to) {
  for (int i = from; i <= to; ++i)
    if (c.cdb[i]) return false;
  return true;
}

Device* DeviceCreate() {
  auto d = std::make_unique<Device>();
  std::string error;
  // On any failure the message goes to stderr and nullptr is returned; the unique_ptr frees the
  // partly built device.
  if (!ReadConfig(&d->config, &error)) {
    std::fprintf(stderr, "vscan: %s\n", error.c_str());
    return nullptr;
  }
  std::unique_ptr<FilmPicture> picture;
  if (!d->config.film.empty()) {
    picture = std::make_unique<FilmPicture>();
    const Film film{d->config.holder == kHolderSlide ? FilmKind::kSlide : FilmKind::kNegative,
                    d->config.emulsion, d->config.negative};
    if (!LoadFilmPicture(d->config.film, film, picture.get(), &error)) {
      std::fprintf(stderr, "vscan: %s\n", error.c_str());
      return nullptr;
    }
  }
  if (!d->config.log.empty()) {
    d->log = std::fopen(d->config.log.c_str(), "a");
    if (!d->log) {
      std::fprintf(stderr, "vscan: cannot open log %s\n", d->config.log.c_str());
      return nullptr;
    }
  }
  const FilmSetup setup{d->config.emulsion, d->config.negative, d->config.dust, d->config.seed,
                        d->config.strip_mm};
  BuildHolder(d->config.holder, setup, std::move(picture), &d->holder);
  BuildSensor(d->config.seed, &d->sensor);
  d->last_tick = lumbra::platform::TickCount();
  d->now_ms = kTimeOrigin;
  d->ready_at_ms = kTimeOrigin + d->config.startup_ms;
  // The lamp starts warm only when VSCAN_LAMP_ON was given; otherwise it starts off and cold.
  if (d->config.lamp_on_seconds >= 0) d->lamp = LampAlreadyOn(d->config.lamp_on_seconds, d->now_ms);
  d->infrared.model = phys::kInfraredLamp;
  if (d->config.steady_lamp) {
    d->lamp.model = phys::Steady(d->lamp.model);
    d->infrared.model = phys::Steady(d->infrared.model);
  }
  // Focus starts at the best focus for carriage position 0.
  d->focus = BestFocus(d.get(), 0);
  InitialWindow(d->window, false);
  InitialWindow(d->thumb_window, true);
  // The caller now owns the device and must release it with DeviceDestroy.
  return d.release();
}

void DeviceDestroy(Device* device) {
  if (!device) return;
  if (device->log) std::fclose(device->log);
  delete device;
}

int DeviceExecute(Device* d, const uint8_t* cdb, int cdb_length, Direction direction,
                  uint8_t* data, uint32_t data_length, uint32_t* transferred) {
  // Zeroing first means that early refusals report no bytes moved.
  if (transferred) *transferred = 0;
  // These refusals happen before locking and record no sense.
  if (!d || !cdb || cdb_length <= 0) return kStatusCheckCondition;
  std::lock_guard<std::mutex> lock(d->mutex);
  // The clock advances at the start of every command, so time spent waiting for the mutex counts.
  DeviceNow(d);
  Command c{cdb, cdb_length, direction, data, data_length, transferred};
  const int opcode = cdb[0];
  // Without a buffer the length is treated as 0, so handlers never copy.
  if (!data) c.data_length = 0;
  // A new command replaces sense that nobody asked for (REQUEST SENSE reads it).
  if (opcode != 0x03) d->sense_pending = false;

  int status;
  bool handled = false;
  const int needed = CdbLength(opcode);
  // A wrong block length takes precedence over any injected fault.
  if (needed && cdb_length != needed) {
    status = CheckCondition(d, 0x05, 0x24, 0x00);
    handled = true;
  } else if (const FaultEntry* f = FaultStrikes(&d->config.faults, "sense", opcode)) {
    status = CheckCondition(d, f->key, f->asc, f->ascq);
    handled = true;
  } else {
    status = ExecuteMechanism(d, c, &handled);
    if (!handled) status = ExecuteScanCommands(d, c, &handled);
  }
  if (!handled) status = CheckCondition(d, 0x05, 0x20, 0x00);
  LogCommand(d, c, status);
  return status;
}

bool DeviceSensePending(const Device* device) {
  std::lock_guard<std::mutex> lock(device->mutex);
  return device->sense_pending;
}

int DeviceRequestSense(Device* device, uint8_t* sense, int length) {
  std::lock_guard<std::mutex> lock(device->mutex);
  uint8_t none[18] = {0x70, 0, 0, 0, 0, 0, 0, 10};
  const uint8_t* src = device->sense_pending ? device->sense : none;
  // At most 18 bytes are copied, and a negative length copies nothing. The pending flag is cleared
  // even when nothing is copied.
  int n = std::max(0, std::min(length, 18));
  if (sense && n > 0) std::memcpy(sense, src, n);
  device->sense_pending = false;
  return sense ? n : 0;
}

bool DeviceFaultStrikes(Device* device, const char* fault, int opcode) {
  std::lock_guard<std::mutex> lock(device->mutex);
  return FaultStrikes(&device->config.faults, fault, opcode) != nullptr;
}

// The log has its own mutex, so it can be written both from inside DeviceExecute, which holds the
// device mutex, and from outside it. Each line is flushed at once.
void DeviceLog(Device* device, const char* format, ...) {
  if (!device || !device->log) return;
  std::lock_guard<std::mutex> lock(device->log_mutex);
  va_list args;
  va_start(args, format);
  std::vfprintf(device->log, format, args);
  va_end(args);
  std::fputc('\n', device->log);
  std::fflush(device->log);
}

}  // namespace vscan

namespace vscan {
// This records sense outside any command, under the device mutex, for the next REQUEST SENSE or
// DeviceRequestSense to read.
void DeviceSetSense(Device* device, int key, int asc, int ascq) {
  std::lock_guard<std::mutex> lock(device->mutex);
  CheckCondition(device, key, asc, ascq);
}
}  // namespace vscan
