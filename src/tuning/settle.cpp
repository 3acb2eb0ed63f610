/*
 * Puts the scanner in a known state before a tuning measures. SetMeasureWindow sets the full-width
 * window and frame 12. SettleLamp saves the scanner's frame, window and scan mode, then scans a
 * 16-line window repeatedly at speed 2 with zero gain and offset and shutter 500. It restores all
 * three afterwards. PrepareTuning homes the head and resets the job's gain, offset, shutter, boost
 * and pixel calibration. It then moves to the gain calibration position, focuses, sets the scan
 * mode and settles the lamp with tolerance 1.
 */
#include "tuning/settle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "platform/clock.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

constexpr int kMeasureFrame = 12;
constexpr uint32_t kSettlePeriodMs = 250;
constexpr int32_t kSettleBrightness = 20000;

}  // namespace

int SetMeasureWindow(int lines) {
  SetWindow(4000, 4000, 0, 0, 4000, lines, g.in_bits);
  SetFrame(kMeasureFrame);
  return CheckAbort();
}

int SettleLamp(int tolerance) {
  PushDebug(0);
  const int saved_frame = ReportedFrame();
  // A failed read leaves the last known images, so the restore below never
  // sends an unread block.
  WindowInfo saved_window = g.window;
  ScanModeInfo saved_mode = g.scan_mode;
  GetWindowInfo(&saved_window);
  GetScanModeInfo(&saved_mode);

  WaitLamp(2);
  // The frame is changed only when it differs, and is restored under the same test.
  if (saved_frame != kMeasureFrame) SetFrame(kMeasureFrame);
  SetWindow(4000, 4000, 0, 0, 4000, 16, g.in_bits);
  ScanModeInfo working = saved_mode;
  working.scanning_speed = 2;
  for (int c = 0; c < 3; ++c) {
    working.gain[c] = 0;
    working.offset[c] = 0;
    working.shutter[c] = 500;
  }
  PutScanModeInfo(&working);

  // Ring of the last eight absolute brightness changes.
  uint16_t history[8] = {};
  int32_t previous = 0;
  for (int i = 0; !CheckAbort(); ++i) {
    const uint32_t deadline = platform::TickCount() + kSettlePeriodMs;
    StartScan();
    if (ReadScan(&g.scan_record, 3, g.in_bits, 0, 0, nullptr) != 0) break;
    const int32_t v = g.scan_record.sample_average;
    // The first read compares against 0, so its delta is the whole brightness. It sits in
    // history[0] until read 8 overwrites it.
    const int32_t delta = v - previous;
    char text[64];
    std::snprintf(text, sizeof text, "Lamp variation = %d     \r", static_cast<int>(delta));
    ProgressText(text);
    if (g.show_progress) WriteMessage(text);
    history[i % 8] = static_cast<uint16_t>(std::abs(delta));
    // The allowance grows by tolerance with every read past the eighth. At i = 8 it is 0, so the
    // drift must be none. With tolerance 1 at i = 12, the last eight changes may total 4.
    if (i >= 8 && v >= kSettleBrightness && SumSamples(history, 1, 8) <= tolerance * (i - 8)) break;
    // Unsigned, so that a read longer than the period gives a huge
    // remainder and the next read follows at once.
    const uint32_t remaining = deadline - platform::TickCount();
    // Remainders of 10 ms or less are not slept.
    if (remaining > 10 && remaining <= kSettlePeriodMs) platform::SleepMs(remaining);
    previous = v;
  }

  if (saved_frame != kMeasureFrame) SetFrame(saved_frame);
  PutScanModeInfo(&saved_mode);
  PutWindowInfo(&saved_window);
  PopDebug();
  return CheckAbort();
}

int PrepareTuning(int speed, int lines) {
  // The head goes home before the window and holder position are set.
  MovePosition(kMoveHead, kMoveHome, 0);
  SetMeasureWindow(lines);
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = 0;
    g.offset[c] = 0;
    g.shutter[c] = 500;
    g.boost[c] = 256;
  }
  ResetPixelCal();
  MoveTo(GainCalPosition());
  ExecuteAfAe(kAfAeFocusTo, 0, 0, 200, 0, 0);
  SetScanMode(speed, DepthCode());
  SettleLamp(1);
  return CheckAbort();
}

}  // namespace lumbra
