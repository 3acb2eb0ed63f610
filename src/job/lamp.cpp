// Lamp control: off, and the waits for a warm lamp.
#include <cstdio>

#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "platform/clock.h"

namespace lumbra {

namespace {
constexpr uint32_t kInfraredGraceSeconds = 10;
}  // namespace

int LampOff(int seconds) {
  SetLamp(kLampOff, kLampOff);
  if (seconds > 0) platform::SleepMs(static_cast<uint32_t>(seconds) * 1000);
  return 0;
}

// No time limit of its own: a lamp that never warms up waits for the operator.
int WaitLamp(int seconds) {
  for (;;) {
    SetLamp(kLampOn, kLampOff);
    GetLampInfo(&g.lamp);
    int64_t on = g.lamp.visible_seconds;
    if (on >= seconds) return 0;
    char text[256];
    std::snprintf(text, sizeof text, "Waiting for lamp (%d)  \r", static_cast<int>(seconds - on));
    ProgressText(text);
    if (g.show_progress) WriteMessage(text);
    platform::SleepMs(500);
    if (CheckAbort()) return 0;
  }
}

// Bounded, unlike the visible lamp's wait: whether a scanner's infrared lamp
// reports its on-time as the visible one does has not been seen on the
// hardware, and a scan must not hang on it.
int WaitInfrared(int seconds) {
  const uint32_t start = platform::TickCount();
  const uint32_t limit_ms = (static_cast<uint32_t>(seconds) + kInfraredGraceSeconds) * 1000;
  for (;;) {
    SetLamp(kLampOff, kLampOn);
    GetLampInfo(&g.lamp);
    if (g.lamp.infrared_on && static_cast<int64_t>(g.lamp.infrared_seconds) >= seconds) return 0;
    if (platform::TickCount() - start > limit_ms) return -1;
    ProgressText("Waiting for the infrared lamp");
    platform::SleepMs(250);
    if (CheckAbort()) return 0;
  }
}

}  // namespace lumbra
