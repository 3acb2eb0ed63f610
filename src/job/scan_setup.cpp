// The exposure settings into the scanner's scan mode, and the scan window.
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"

namespace lumbra {

int SetScanMode(int speed, int depth_code, int last) {
  GetScanModeInfo(&g.scan_mode);
  ScanModeInfo& m = g.scan_mode;
  m.scanning_speed = static_cast<uint8_t>(speed);
  int format = depth_code;
  if (g.first_sample == 0) format |= 0x20;  // keep the reference pixels out
  m.unknown2[4] = static_cast<uint8_t>(format);
  for (int i = 0; i < 3; ++i) {
    m.gain[i] = static_cast<uint8_t>(g.gain[i]);
    m.offset[i] = static_cast<uint16_t>(OffsetCode(g.offset[i]));
    m.shutter[i] = g.dark ? 0 : static_cast<uint16_t>(g.shutter[i]);
  }
  if (last >= 0) m.unknown6 = static_cast<uint8_t>(last);
  return PutScanModeInfo(&g.scan_mode);
}

int SetScanWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp) {
  return SetWindow(static_cast<uint16_t>(x_res), static_cast<uint16_t>(y_res), x, y, width,
                   length, static_cast<uint8_t>(bpp));
}

}  // namespace lumbra
