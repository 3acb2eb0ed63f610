// Window, scan-mode and data-transfer commands.
#include <algorithm>
#include <cstring>

#include "physics.h"
#include "platform/clock.h"
#include "state.h"

namespace vscan {

namespace {

// These helpers repeat the ones in the mechanism commands and live in this file's own unnamed
// namespace.
int BadCdb(Device* d) { return CheckCondition(d, 0x05, 0x24, 0x00); }
int BadParameter(Device* d) { return CheckCondition(d, 0x05, 0x26, 0x00); }
int BadLength(Device* d) { return CheckCondition(d, 0x05, 0x1A, 0x00); }

// A window descriptor the scanner can work with.
bool WindowValid(const uint8_t* w, bool thumbnail) {
  const uint32_t x_res = Be16(w + 2), y_res = Be16(w + 4);
  const uint32_t x = Be32(w + 6), y = Be32(w + 10), width = Be32(w + 14), length = Be32(w + 18);
  // Byte 0 must name window 0, and both resolutions must lie in 60..4000.
  if (w[0] != 0 || x_res < 60 || x_res > 4000 || y_res < 60 || y_res > 4000) return false;
  // Byte 25 must be 5, which the initial window marks as multi-level RGB. Byte 26, bits per
  // sample, must be 8, 14 or 16.
  if (w[25] != 5 || (w[26] != 8 && w[26] != 14 && w[26] != 16)) return false;
  // Testing x first keeps 4000 - x from wrapping. For example, x = 3000 allows widths up to 1000,
  // and a width of 1001 is refused.
  if (width == 0 || length == 0 || x > 4000 || width > 4000 - x) return false;
  // A window too narrow to yield one pixel at its resolution is refused.
  if (WindowPixels(width, static_cast<int>(x_res)) == 0) return false;
  if (thumbnail) {
    // Thumbnail lengths count 1/160 inch along the whole holder.
    double units = (static_cast<double>(y) + length) * phys::kThumbnailUnitInch * phys::kUnitsPerInch;
    // The check is done in double, so y + length cannot wrap. The pass must stay within
    // kThumbnailMaxUnits and produce at least one line.
    return units <= phys::kThumbnailMaxUnits &&
           WindowLines(true, length, static_cast<int>(y_res)) > 0;
  }
  // As with x, testing y <= 5904 first keeps the subtraction from wrapping.
  return y <= 5904 && length <= 5904 - y && WindowLines(false, length, static_cast<int>(y_res)) > 0;
}

int SetWindow(Device* d, const Command& c, bool thumbnail) {
  if (!CdbZero(c, 1, 5) || c.cdb[9]) return BadCdb(d);
  const uint32_t len = Be24(c.cdb + 6);
  // The length is 24 bits from bytes 6-8 and must be at least 72: an 8-byte header and one 64-byte
  // descriptor.
  if (len < 72 || !HasDataOut(c, len)) return BadLength(d);
  if (Be16(c.data + 6) != 64) return BadParameter(d);
  if (!WindowValid(c.data + 8, thumbnail)) return BadParameter(d);
  // Only the first descriptor is kept, in the normal or the thumbnail slot. A refused window
  // leaves the slot as it was.
  std::memcpy(thumbnail ? d->thumb_window : d->window, c.data + 8, 64);
  return kStatusGood;
}

int GetWindow(Device* d, const Command& c, bool thumbnail) {
  if ((c.cdb[1] & 0xFE) || !CdbZero(c, 2, 5) || c.cdb[9]) return BadCdb(d);
  uint8_t r[72] = {};
  // The header's 70 is the 72-byte reply minus its own 2-byte length field, and 64 is the length
  // of the one descriptor.
  PutBe16(r, 70);
  PutBe16(r + 6, 64);
  std::memcpy(r + 8, thumbnail ? d->thumb_window : d->window, 64);
  return ReplyIn(d, c, r, sizeof r, Be24(c.cdb + 6));
}

void ScanModePage(const ScanMode& m, uint8_t* r) {
  std::memset(r, 0, 38);
  // Byte 0 is 37, the 38-byte page minus the length byte. DefineScanMode reads the same offsets,
  // so a page read back can be sent again.
  r[0] = 0x25;
  r[4] = 0x20;
  r[5] = 0x20;
  r[15] = static_cast<uint8_t>(m.speed);
  r[16] = 0x01;
  r[17] = 0x19;
  r[20] = static_cast<uint8_t>(m.format);
  for (int i = 0; i < 3; ++i) {
    r[22 + i] = static_cast<uint8_t>(m.gain[i]);
    // The offsets fill bytes 25-30 and the shutters bytes 31-36, each as a 16-bit value.
    PutBe16(r + 25 + 2 * i, static_cast<uint32_t>(m.offset_code[i]));
    PutBe16(r + 31 + 2 * i, static_cast<uint32_t>(m.shutter[i]));
  }
  r[37] = static_cast<uint8_t>(m.last);
}

int GetScanMode(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 1) || c.cdb[3] || c.cdb[5]) return BadCdb(d);
  if (c.cdb[2] == 0x20) {
    uint8_t r[38];
    ScanModePage(d->mode, r);
    return ReplyIn(d, c, r, sizeof r, c.cdb[4]);
  }
  if (c.cdb[2] == 0x02) {
    const uint8_t r[12] = {0x0B, 0x00, 0x00, 0x00, 0x02, 0x06, 0x80, 0x05, 0x27, 0x10, 0x00, 0x00};
    return ReplyIn(d, c, r, sizeof r, c.cdb[4]);
  }
  return BadCdb(d);
}

int DefineScanMode(Device* d, const Command& c) {
  if (c.cdb[1] != 0x10 || !CdbZero(c, 2, 3) || c.cdb[5]) return BadCdb(d);
  const uint32_t len = c.cdb[4];
  if (len != 38 || !HasDataOut(c, len)) return BadLength(d);
  const uint8_t* p = c.data;
  // The mode header (bytes 0-3) and the fixed bytes 16-19 and 21 are not
  // looked at; everything the scanner acts on is checked.
  ScanMode m;
  m.speed = p[15];
  m.format = p[20];
  m.last = p[37];
  // The page code and length must match what ScanModePage writes in bytes 4 and 5.
  bool ok = (p[4] & 0x3F) == 0x20 && p[5] == 0x20 && m.speed <= phys::kMaxSpeed &&
            FormatValid(m.format);
  for (int i = 0; i < 3; ++i) {
    m.gain[i] = p[22 + i];
    m.offset_code[i] = static_cast<int>(Be16(p + 25 + 2 * i));
    m.shutter[i] = static_cast<int>(Be16(p + 31 + 2 * i));
    ok = ok && m.gain[i] <= phys::kMaxGainCode && m.offset_code[i] <= 0x1FF;
  }
  // This is all or nothing: d->mode changes only when every field passes.
  if (!ok) return BadParameter(d);
  d->mode = m;
  return kStatusGood;
}

int StartScan(Device* d, const Command& c, bool thumbnail) {
  if (!CdbZero(c, 1, 3) || c.cdb[5]) return BadCdb(d);
  const uint32_t count = c.cdb[4];
  if (count != 1) return BadCdb(d);  // exactly one window: window 0
  if (!HasDataOut(c, 1)) return BadLength(d);
  // The one data byte names the window to scan, and only window 0 exists.
  if (c.data[0] != 0) return CheckCondition(d, 0x05, 0x2C, 0x01);
  if (DeviceNow(d) < d->ready_at_ms) return CheckCondition(d, 0x02, 0x04, 0x01);
  const uint8_t* w = thumbnail ? d->thumb_window : d->window;
  ScanSettings s;
  s.thumbnail = thumbnail;
  // The settings come from the stored window, which is either the one set at creation or one that
  // passed WindowValid.
  s.x_res = static_cast<int>(Be16(w + 2));
  s.y_res = static_cast<int>(Be16(w + 4));
  s.x = Be32(w + 6);
  s.y = Be32(w + 10);
  s.width = Be32(w + 14);
  s.length = Be32(w + 18);
  s.format = d->mode.format;
  s.speed = d->mode.speed;
  for (int i = 0; i < 3; ++i) {
    s.gain[i] = d->mode.gain[i];
    s.offset_code[i] = d->mode.offset_code[i];
    s.shutter[i] = d->mode.shutter[i];
  }
  s.holder_present = HolderPresent(d);
  s.carriage = d->position;
  s.reverse = d->frame_value & 1;
  // Blur grows linearly with distance from the best focus at the current position. For example, 3
  // steps off gives 3 * kBlurPerFocusStep cells.
  s.blur_cells = std::abs(d->focus - BestFocus(d, d->position)) * phys::kBlurPerFocusStep;
  // The count rises before use, so each scan start, even one whose plan fails, gets its own
  // carriage offset and noise seed.
  ++d->scans_started;
  s.carriage_offset = CarriageOffset(d->config.seed, d->scans_started, d->config.jitter);
  // The same configured seed and scan number always give the same noise.
  uint32_t seed = Mix32(d->config.seed * 0x9E3779B9U ^ static_cast<uint32_t>(d->scans_started));
  // PlanScan writes the plan into d->scan. When planning fails the command reports a bad
  // parameter.
  if (!PlanScan(s, d->sensor, d->holder, seed, &d->scan)) return BadParameter(d);
  if (thumbnail) {
    // The holder ends where the thumbnail pass left it: at the far end, as
    // thumbnail passes always run outwards.
    double end = phys::kThumbnailStart +
                 (s.y + s.length) * phys::kThumbnailUnitInch * phys::kUnitsPerInch;
    // The thumbnail end is converted from thumbnail units to carriage units, and the cast
    // truncates it.
    d->position = static_cast<int>(end);
  }
  return kStatusGood;
}

int GetDataStatus(Device* d, const Command& c) {
  if (!CdbZero(c, 1, 5) || c.cdb[9]) return BadCdb(d);
  uint8_t r[28] = {};
  // With no active scan every field stays zero.
  if (d->scan.active) {
    const Scan& s = d->scan;
    uint64_t remaining = s.total_bytes - s.delivered;
    // The line count rounds up, so 2500 remaining bytes at 1000 bytes per line report 3 lines.
    uint32_t lines = static_cast<uint32_t>((remaining + s.line_bytes - 1) / s.line_bytes);
    PutBe32(r + 8, static_cast<uint32_t>(remaining));
    PutBe32(r + 12, s.line_bytes);
    PutBe32(r + 16, lines);
    PutBe32(r + 20, static_cast<uint32_t>(remaining));
  }
  return ReplyIn(d, c, r, sizeof r, Be24(c.cdb + 6));
}

int Read(Device* d, const Command& c) {
  // Byte 1 may carry 10h as the system sends it; the data type is image data.
  if ((c.cdb[1] & ~0x10) || !CdbZero(c, 2, 5) || c.cdb[9]) return BadCdb(d);
  const uint32_t len = Be24(c.cdb + 6);
  // A zero length succeeds before the direction and scan checks run.
  if (len == 0) return kStatusGood;
  if (c.direction != Direction::kIn) return BadCdb(d);
  if (!d->scan.active) return CheckCondition(d, 0x05, 0x2C, 0x00);
  if (FaultStrikes(&d->config.faults, "read_fail", 0x28)) return CheckCondition(d, 0x03, 0x11, 0x00);
  // The copy is limited by the caller's buffer as well as by the requested length.
  const uint32_t want = std::min(len, c.data_length);
  const uint32_t start_tick = lumbra::platform::TickCount();
  const uint64_t now = DeviceNow(d);
  // Lamp brightness is sampled once per READ, so all bytes of one transfer see the same light.
  const LampLight light{LampBrightness(d->lamp, now), LampBrightness(d->infrared, now)};
  const uint32_t n =
      ReadScanData(&d->scan, d->sensor, d->holder, HolderPresent(d), light, c.data, want);
  if (c.transferred) *c.transferred = n;
  if (d->config.bus_rate > 0) {
    // Hold the READ as long as the bus would take for its bytes.
    uint32_t due = static_cast<uint32_t>(n * 1000.0 / d->config.bus_rate);
    // The unsigned difference stays right across a wrap of TickCount. For example, 100000 bytes at
    // 1000000 bytes per second are due in 100 ms; if 30 ms are spent, the call sleeps 70.
    uint32_t spent = lumbra::platform::TickCount() - start_tick;
    if (due > spent) lumbra::platform::SleepMs(due - spent);
  }
  // Fewer bytes than asked: the scan ended (or the buffer was short).
  if (n < len) return CheckCondition(d, 0x00, 0x00, 0x00, len - n, 0x20);
  return kStatusGood;
}

}  // namespace

// Opcodes not listed set *handled to false. DeviceExecute then reports an invalid command code.
int ExecuteScanCommands(Device* d, const Command& c, bool* handled) {
  *handled = true;
  switch (c.cdb[0]) {
    case 0x1B: return StartScan(d, c, false);
    case 0xD8: return StartScan(d, c, true);
    case 0x24: return SetWindow(d, c, false);
    case 0xF0: return SetWindow(d, c, true);
    case 0x25: return GetWindow(d, c, false);
    case 0xF1: return GetWindow(d, c, true);
    case 0xD5: return GetScanMode(d, c);
    case 0xD6: return DefineScanMode(d, c);
    case 0x34: return GetDataStatus(d, c);
    case 0x28: return Read(d, c);
    default: *handled = false; return kStatusGood;
  }
}

}  // namespace vscan
