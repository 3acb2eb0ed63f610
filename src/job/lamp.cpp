// Lamp control: off, and the wait for a warm lamp.
#include <cstdio>

#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "platform/clock.h"

namespace lumbra {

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

}  // namespace lumbra
