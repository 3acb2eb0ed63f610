// Status, identification and mechanism commands.
#include <cstring>

#include "physics.h"
#include "state.h"

namespace vscan {

namespace {

// This is the answer while the device is still inside its startup time. The TEST UNIT READY case,
// AF/AE and MOVE POSITION return it.
int NotReady(Device* d) { return CheckCondition(d, 0x02, 0x04, 0x01); }
// DeviceNow advances the device clock as a side effect, so each check also moves device time
// forward.
bool StartingUp(Device* d) { return DeviceNow(d) < d->ready_at_ms; }
// Each helper records sense through CheckCondition and returns that function's status, so a
// handler can simply return the result.
int BadCdb(Device* d) { return CheckCondition(d, 0x05, 0x24, 0x00); }
int BadParameter(Device* d) { return CheckCondition(d, 0x05, 0x26, 0x00); }
int BadLength(Device* d) { return CheckCondition(d, 0x05, 0x1A, 0x00); }

// The 92 capability bytes that follow the ranges of page F0h.
constexpr uint8_t kCapabilities[92] = {
    0x40, 0x01, 0x01, 0x68, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x0E, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10,
    0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0xA0, 0x00, 0x01, 0x00, 0x50, 0x0F,
    0xA0, 0x00, 0xA0, 0x00, 0x50, 0x00, 0x50, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x05, 0xC8,
    0x02, 0x26, 0x26, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xD6, 0x01, 0x9B, 0x00,
    0xDF, 0x02, 0x3F, 0x3F, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x03, 0xE8,
    0x03, 0xE8};

// The allocation length comes from bytes 3-4. ReplyIn cuts every reply to it and to the caller's
// buffer, so an allocation of 5 returns the first 5 bytes with good status.
int Inquiry(Device* d, const Command& c) {
  const uint8_t* cdb = c.cdb;
  const uint32_t alloc = Be16(cdb + 3);
  // Any bit in byte 1 other than bit 0, or a nonzero byte 5, is refused.
  if ((cdb[1] & 0xFE) || cdb[5]) return BadCdb(d);
  const bool evpd = cdb[1] & 1;
  if (!evpd) {
    // A page code is only allowed together with the vital-page bit.
    if (cdb[2]) return BadCdb(d);
    uint8_t r[36] = {};
    r[0] = 0x06;  // scanner
    r[2] = 0x02;  // SCSI-2
    r[3] = 0x02;
    // The additional length is the 36-byte reply minus its 5-byte header, which is 31.
    r[4] = 31;
    std::memcpy(r + 8, "CANON   ", 8);
    std::memcpy(r + 16, "IX-40015G       ", 16);
    std::memcpy(r + 32, "1.07", 4);
    return ReplyIn(d, c, r, sizeof r, alloc);
  }
  // The list names two pages, 00h itself and F0h, which is why byte 3 is 2.
  if (cdb[2] == 0x00) {  // supported pages
    const uint8_t r[6] = {0x06, 0x00, 0x00, 0x02, 0x00, 0xF0};
    return ReplyIn(d, c, r, sizeof r, alloc);
  }
  if (cdb[2] != 0xF0) return BadCdb(d);
  uint8_t r[130] = {};
  r[0] = 0x06;
  r[1] = 0xF0;
  // The page length is the 130-byte reply minus its 4-byte header, which is 126.
  r[3] = 126;
  r[4] = 0x01;
  PutBe16(r + 5, 4000);
  PutBe16(r + 7, 4000);
  r[9] = 0x11;
  PutBe16(r + 10, 4000);
  PutBe16(r + 12, 4000);
  PutBe16(r + 14, 60);
  PutBe16(r + 16, 60);
  PutBe16(r + 18, 0);
  PutBe32(r + 20, 4000);
  // 4000 and 5904 are the same bounds that WindowValid applies to the window's x/width and
  // y/length.
  PutBe32(r + 24, 5904);
  // The table fills bytes 38 to 129, ending exactly at the buffer's end: 38 + 92 = 130.
  std::memcpy(r + 38, kCapabilities, sizeof kCapabilities);
  return ReplyIn(d, c, r, sizeof r, alloc);
}

// With no pending sense this returns an empty fixed-format record with additional length 10.
// Either way the pending flag is cleared, so a second REQUEST SENSE gets the empty record.
int RequestSense(Device* d, const Command& c) {
  uint8_t r[18] = {0x70, 0, 0, 0, 0, 0, 0, 10};
  if (d->sense_pending) std::memcpy(r, d->sense, sizeof r);
  d->sense_pending = false;
  return ReplyIn(d, c, r, sizeof r, c.cdb[4]);
}

int ModeSelect(Device* d, const Command& c) {
  // Only the page format form; saving pages is not supported.
  if (c.cdb[1] != 0x10 || !CdbZero(c, 2, 3) || c.cdb[5]) return BadCdb(d);
  const uint32_t len = c.cdb[4];
  if (len == 0) return kStatusGood;
  // The list must be exactly 12 bytes: the 4-byte header and the 8-byte page.
  if (len != 12 || !HasDataOut(c, len)) return BadLength(d);
  const uint8_t* p = c.data;
  // Header without block descriptors, then the measurement units page: inch,
  // divided by 4000 (the only unit the scanner works in).
  if (p[3] != 0 || (p[4] & 0x3F) != 0x03 || p[5] != 0x06 || p[6] != 0 || Be16(p + 8) != 4000)
    return CheckCondition(d, 0x05, 0x26, 0x02);
  return kStatusGood;
}

// The format and length checks come before the readiness check. A malformed request is therefore
// refused as illegal even during startup.
int ExecuteAfAe(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 6) || c.cdb[9]) return BadCdb(d);
  const uint32_t len = Be16(c.cdb + 7);
  if (len != 8 || !HasDataOut(c, len)) return BadLength(d);
  if (StartingUp(d)) return NotReady(d);
  const uint8_t* p = c.data;
  const uint32_t from = Be16(p + 4), to = Be16(p + 6);
  // Both range fields must lie in 0..4000 whatever the mode is.
  if (from > 4000 || to > 4000) return BadParameter(d);
  switch (p[0]) {
    case 1:  // autofocus on the film under the carriage
      // BestFocus depends on the carriage position, so autofocusing at another position gives
      // another value.
      d->focus = BestFocus(d, d->position);
      return kStatusGood;
    case 2:  // focus to the position given
      // Manual focus copies byte 3 as it stands.
      d->focus = p[3];
      return kStatusGood;
    default:
      return BadParameter(d);
  }
}

int GetFilmStatus(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 6) || c.cdb[9]) return BadCdb(d);
  uint8_t r[28] = {};
  // HolderPresent may finish a pending reinsertion and reset position to 0. Calling it before byte
  // 2 is filled makes the reported position match that.
  const bool present = HolderPresent(d);
  r[0] = present ? static_cast<uint8_t>(d->holder.type) : 0;
  r[1] = present ? static_cast<uint8_t>(d->holder.frame_positions.size()) : 0;
  PutBe16(r + 2, static_cast<uint32_t>(d->position));
  // The frame value fills bits 3-7 of byte 4; for example, the value 5 reads as 0x28.
  r[4] = static_cast<uint8_t>(d->frame_value << 3);
  r[7] = static_cast<uint8_t>(d->focus);
  return ReplyIn(d, c, r, sizeof r, Be16(c.cdb + 7));
}

int MovePosition(Device* d, const Command& c) {
  if (!CdbZero(c, 5, 9)) return BadCdb(d);
  const int axis = c.cdb[1], how = c.cdb[2];
  const int n = static_cast<int>(Be16(c.cdb + 3));
  if (axis > 1 || how > 4) return BadCdb(d);
  if (StartingUp(d)) return NotReady(d);
  // Axis 1 moves the film holder (position), axis 0 moves the scan head (head_position), each with
  // its own travel.
  int* pos = axis == 1 ? &d->position : &d->head_position;
  const int travel = axis == 1 ? phys::kHolderTravel : d->config.head_travel;
  int target = *pos;
  switch (how) {
    case 0: target = 0; break;  // home (for the head axis: park)
    case 1:                     // eject: only the holder can be ejected
      if (axis != 1) return BadCdb(d);
      // Eject stops any scan in progress and homes the carriage even when no holder is loaded.
      d->scan.active = false;
      d->position = 0;
      if (HolderPresent(d)) {
        // The operator pushes the holder back in a little later.
        d->ejected = true;
        // Until this device time passes, HolderPresent reports no holder.
        d->reinsert_at_ms = DeviceNow(d) + phys::kReinsertMs;
      }
      return kStatusGood;
    case 2: target = *pos + n; break;
    // For example, at position 100, selector 3 with n = 150 gives -50. The move is refused and the
    // position stays at 100.
    case 3: target = *pos - n; break;
    case 4: target = n; break;
  }
  // A move past either end of the travel is refused and nothing moves.
  if (target > travel) return CheckCondition(d, 0x05, 0x3B, 0x0B);
  if (target < 0) return CheckCondition(d, 0x05, 0x3B, 0x0C);
  *pos = target;
  return kStatusGood;
}

// Byte 2 switches the visible lamp and byte 3 the infrared lamp. Both switches use one timestamp,
// so they change at the same device time.
int SetLamp(Device* d, const Command& c) {
  if (c.cdb[1] || !CdbZero(c, 4, 9) || c.cdb[2] > 1 || c.cdb[3] > 1) return BadCdb(d);
  const uint64_t now = DeviceNow(d);
  LampSwitch(&d->lamp, c.cdb[2] == 1, now);
  LampSwitch(&d->infrared, c.cdb[3] == 1, now);
  return kStatusGood;
}

int GetLamp(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 6) || c.cdb[9]) return BadCdb(d);
  const uint64_t now = DeviceNow(d);
  uint8_t r[10] = {};
  r[0] = d->lamp.on ? 1 : 0;
  // Each lamp's seconds-on value is measured against the same now, so the two values are
  // comparable.
  PutBe32(r + 1, LampOnSeconds(d->lamp, now));
  r[5] = d->infrared.on ? 1 : 0;
  PutBe32(r + 6, LampOnSeconds(d->infrared, now));
  return ReplyIn(d, c, r, sizeof r, Be16(c.cdb + 7));
}

int SetFrame(Device* d, const Command& c) {
  // The value is reported in five bits; bit 0 reverses the scan direction.
  if (!CdbZero(c, 2, 9) || c.cdb[1] > 31) return BadCdb(d);
  d->frame_value = c.cdb[1];
  return kStatusGood;
}

// Only the first byte of the 4-byte parameter list is used: it sets the LED rate.
int ControlLed(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 6) || c.cdb[9]) return BadCdb(d);
  const uint32_t len = Be16(c.cdb + 7);
  if (len != 4 || !HasDataOut(c, len)) return BadLength(d);
  d->led_rate = c.data[0];
  return kStatusGood;
}

}  // namespace

// Opcodes outside this group set *handled to false so that DeviceExecute offers them to the scan
// commands. The status returned in that case means nothing.
int ExecuteMechanism(Device* d, const Command& c, bool* handled) {
  *handled = true;
  switch (c.cdb[0]) {
    case 0x00:
      if (!CdbZero(c, 1, 5)) return BadCdb(d);
      // The never_ready fault is tested before startup state. When it strikes, the qualifier is 00
      // instead of the 01 that NotReady gives.
      if (FaultStrikes(&d->config.faults, "never_ready", 0x00))
        return CheckCondition(d, 0x02, 0x04, 0x00);
      return StartingUp(d) ? NotReady(d) : kStatusGood;
    case 0x03: return RequestSense(d, c);
    case 0x12: return Inquiry(d, c);
    case 0x15: return ModeSelect(d, c);
    case 0x16:
    case 0x17:
      if (!CdbZero(c, 1, 5)) return BadCdb(d);
      // Opcode 16h sets the reserved flag and 17h clears it.
      d->reserved = c.cdb[0] == 0x16;
      return kStatusGood;
    case 0xE0: return ExecuteAfAe(d, c);
    case 0xE1: return GetFilmStatus(d, c);
    case 0xE4:
      if (!CdbZero(c, 1, 9)) return BadCdb(d);
      // This stops an active scan without moving the carriage or the head.
      d->scan.active = false;
      return kStatusGood;
    case 0xE6: return MovePosition(d, c);
    case 0xE7: return SetLamp(d, c);
    case 0xE8: return SetFrame(d, c);
    case 0xEA: return GetLamp(d, c);
    case 0xF3: return ControlLed(d, c);
    default: *handled = false; return kStatusGood;
  }
}

}  // namespace vscan
