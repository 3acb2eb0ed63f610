#include "job/globals.h"

#include <cmath>

#include "commands/trace.h"
#include "messages/settings.h"

namespace lumbra {

// Aligned so that the scan record fields the reader thread shares can be
// accessed atomically (the packed type itself has no alignment).
alignas(64) Globals g;

namespace {
// The message channel obeys the record's switches and fills its progress
// record, from before any main runs.
[[maybe_unused]] const bool kMessagesBound =
    (BindMessageSettings({&g.show_progress, &g.step, &g.progress}), true);
}  // namespace

void ResetPixelCal() {
  for (PixelCal& e : g.pixel_cal) {
    e.offset = 0;
    e.multiplier = kUnityMultiplier;
  }
}

void BuildOutputTables(double gamma, int toe_divisor) {
  if (toe_divisor < 2) toe_divisor = 2;
  int i = 0;
  for (int j = 0; j < 256; ++j) {
    double toe = (j + 1.0) / toe_divisor;
    double power = std::pow((j + 1.0) / 256.0, gamma);
    double top = 256.0 * (toe + (256.0 - toe) * power);
    while (i < 65536 && i < top) g.out8[i++] = static_cast<uint8_t>(j);
  }
  while (i < 65536) g.out8[i++] = 255;
  for (int v = 0; v < 65536; ++v) g.out8i[v] = static_cast<uint8_t>(255 - g.out8[v]);
}

int SetInBits(int bits) {
  if (bits != 8 && bits != 14 && bits != 16) return -1;
  g.in_bits = bits;
  return 0;
}

int InBits() { return g.in_bits; }

int TransferBits() { return g.in_bits == 8 ? 8 : 16; }

int DepthCode() {
  switch (g.in_bits) {
    case 8: return 3;
    case 16: return 2;
    default: return 0;
  }
}

int OffsetCode(int v) {
  if (v < -255) v = -255;
  if (v > 255) v = 255;
  return v < 0 ? 256 - v : v;
}

int AnalogueGainPercent(int code) {
  if (code < 0 || code > 63) return 0;
  return 60900 / (609 - 8 * code);
}

void PushDebug(int value) {
  g.debug_stack = static_cast<int32_t>(static_cast<uint32_t>(g.debug_stack) << 1) | (debug != 0 ? 1 : 0);
  debug = value;
}

int PopDebug() {
  debug = g.debug_stack & 1;
  g.debug_stack >>= 1;  // arithmetic shift keeps the sign
  return debug;
}

const uint8_t* OutTable() {
  switch (g.out_table) {
    case kOutTable8: return g.out8;
    case kOutTable8i: return g.out8i;
    default: return nullptr;
  }
}

}  // namespace lumbra
