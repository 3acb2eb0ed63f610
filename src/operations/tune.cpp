// LUM_Tune: the calibration for positive film.
#include "job/calibrated.h"
#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/infrared_tuning.h"
#include "lumbra.h"
#include "messages/messages.h"
#include "operations/tuning_frame.h"
#include "tuning/tune_infrared.h"
#include "tuning/tune_stages.h"

using namespace lumbra;

// Checks run in order: too few bits first, then no offset calibration position, which is reported
// as no holder.
extern "C" LUMBRA_EXPORT int LUM_Tune(int speed) {
  return RunTuning(speed, [](int speed) {
    if (g.in_bits < 14) {
      WriteMessage("Can't TUNE when bits/sample < 14\r\n");
      NoteTooFewBits();
    } else if (OffsetCalPosition() < 0) {
      WriteMessage("No film holder\r\n");
      NoteNoHolder();
    } else {
      // The infrared exposure belongs to the calibration this one replaces.
      ForgetInfraredTuning();
      // A failed stage returns before neg_mode and NoteCalibrated, so the infrared tuning stays
      // forgotten.
      if (RunTuningStages(speed) != 0) return;
      // Zero marks the exposure as the positive one; the negative tuning sets 1.
      g.neg_mode = 0;
      NoteCalibrated();
      if (InfraredPassWanted(Cleaner())) TuneInfrared(speed);
    }
  });
}
