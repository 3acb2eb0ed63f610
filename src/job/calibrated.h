// Whether the scanner was calibrated since the begin of job: a tuning ran to
// its end, or a calibration file was loaded. A picture taken without either
// has the default exposure's orange cast (and a frame scan millions of
// overflows), and the program says so before the first one. Kept here, beside the calibration file and under
// the tunings, so that a host's calls count as the words do.
#pragma once

namespace lumbra {

void NoteCalibrated();
// The begin of job: a scanner just found carries no calibration of ours.
void ForgetCalibration();
bool Calibrated();

}  // namespace lumbra
