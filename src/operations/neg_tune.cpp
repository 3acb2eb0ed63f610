// LUM_NegTune: the positive tuning, then the exposure redistributed so that
// the film base of a colour negative reads 64000.
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/calibrated.h"
#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/infrared_tuning.h"
#include "lumbra.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/tuning_frame.h"
#include "tuning/neg_tune.h"
#include "tuning/tune_infrared.h"
#include "tuning/tune_stages.h"

namespace lumbra {
namespace {

// The thumbnail scan of the whole holder and the base colour search in it.
BaseColour ScanBaseColour(int speed) {
  ProgressText("Determine base colour");
  SetScanMode(speed, DepthCode());
  SetThumbnailWindow(4000, 160, 0, 0, 4000, 312, g.in_bits);
  StartThumbnailScan();
  // A failed read leaves no buffer; the search then finds no base.
  ReadScan(&g.scan_record, 3, g.in_bits, 0, 0, nullptr);
  BaseColour b = FindBaseColour(g.scan_record);
  Message("Line %3d %3d %3d, %5d %5d %5d\r\n", b.base_line[0], b.base_line[1], b.base_line[2],
          b.base[0], b.base[1], b.base[2]);
  Message("Total %3d, %5d\r\n", b.best_line, b.best_total);
  return b;
}

// Without a base colour, or with a shutter time that leaves nothing to
// divide by, the exposure stays that of the positive tuning just made and
// neg_mode is not set.
void Redistribute(const BaseColour& b, int max) {
  NegExposure e;
  switch (ComputeNegExposure(g.gain, g.shutter, b.base, max, &e)) {
    case kNegNoBase:
      WriteMessage("No film base colour found, exposure left as tuned\r\n");
      return;
    case kNegNoShutter:
      WriteMessage("Shutter time too short for the film base, exposure left as tuned\r\n");
      return;
  }
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = e.gain[c];
    g.shutter[c] = e.shutter[c];
    g.boost[c] = e.boost[c];
    if (g.boost[c] != 256) WriteMessage("Oops, boost reqd !!!\r\n");
  }
  Message("Shutter %4d %4d %4d\r\n", g.shutter[0], g.shutter[1], g.shutter[2]);
  Message("AGain   %4d %4d %4d\r\n", g.gain[0], g.gain[1], g.gain[2]);
  Message("Boost   %4d %4d %4d\r\n", g.boost[0], g.boost[1], g.boost[2]);
  g.neg_mode = 1;
}

}  // namespace
}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_NegTune(int speed) {
  const int max = g.max_shutter;
  return RunTuning(speed, [max](int speed) {
    GetFilmStatus(&g.film_status);
    if (g.film_status.film_holder != kHolderNegative) {
      WriteMessage("No negative film holder\r\n");
      FailureNotice("tuneg calibrates on the negative holder: insert it (tune serves slides)");
    } else if (g.in_bits < 14) {
      WriteMessage("Can't TUNE when bits/sample < 14\r\n");
      NoteTooFewBits();
    } else {
      // The infrared exposure belongs to the calibration this one replaces.
      ForgetInfraredTuning();
      if (RunTuningStages(speed) != 0) return;
      NoteCalibrated();  // the exposure below only adjusts a complete tuning
      Redistribute(ScanBaseColour(speed), max);
      if (InfraredPassWanted(Cleaner())) TuneInfrared(speed);
    }
  });
}
