// The black level at full gain: what the sensor reports in the holder's
// offset area and, for every speed, with a short and a long shutter time.
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "operations/diagnostics.h"
#include "tuning/settle.h"
#include "tuning/statistics.h"

namespace lumbra {
namespace {

const int kSpeeds[] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
const int kShutters[] = {50, 950};

// One line per position from first to last in steps of step.
void PositionSweep(int first, int last, int step, ChannelStats* stats) {
  WaitLamp(5);
  for (int p = first; p <= last; p += step) {
    MoveTo(p);
    MeasureLines(2, stats);
    Message("Pos %3d, R %5u, G %5u, B %5u,  R %5u, G %5u, B %5u\n", p, stats[0].mean,
            stats[1].mean, stats[2].mean, stats[3].mean, stats[4].mean, stats[5].mean);
    if (StepPoint()) break;
  }
}

}  // namespace

int BlackLevelTest(int lines) {
  SetMeasureWindow(lines);
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = 63;
    g.offset[c] = -38;
    g.shutter[c] = 890;
    g.boost[c] = 256;
  }
  ResetPixelCal();
  GetFilmStatus(&g.film_status);
  // Zeroed so that a measurement that fails prints defined numbers.
  ChannelStats stats[kMeasureRecords] = {};
  if (g.film_status.film_holder == kHolderNegative) PositionSweep(80, 98, 2, stats);
  // MoveTo has re-read the film status.
  if (g.film_status.film_holder == kHolderPositive) PositionSweep(760, 836, 4, stats);
  if (g.film_status.film_holder == kHolderNone) LampOff(1);

  for (int v : kSpeeds) {
    for (int t : kShutters) {
      for (int c = 0; c < 3; ++c) g.shutter[c] = t;
      MeasureLines(v, stats);
      if (g.first_sample > 0)
        Message("Exp %2d.%02d, R %5u, G %5u, B %5u,  R %5u, G %5u, B %5u\n", v, t / 10,
                stats[0].mean, stats[1].mean, stats[2].mean, stats[3].mean, stats[4].mean,
                stats[5].mean);
      else
        Message("Exp %2d.%02d, R %5u, G %5u, B %5u\n", v, t / 10, stats[0].mean, stats[1].mean,
                stats[2].mean);
      if (StepPoint()) break;
    }
    if (StepPoint()) break;
  }
  return CheckAbort();
}

}  // namespace lumbra
