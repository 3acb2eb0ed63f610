// The stages of the tuning. Each measures short full-width scans of the
// holder's reference areas, writes its result into the settings record and
// returns the abort poll's result: non-zero stops the tuning. speed goes to
// every measurement (and is printed as the reports' exposure); lines is the
// window length.
#pragma once

namespace lumbra {

// Shutter times that put each channel 40000 above its level at shutter 0
// (gain 0, offset 0); leaves the gains at 63, also after an abort.
int TuneShutters(int speed, int lines);
// Analogue offsets that put each channel's dark level about one offset step
// above zero, measured with the shutters closed.
int TuneAnalogueOffsets(int speed, int lines);
// Analogue gains that bring each channel's mean to 62000.
int TuneAnalogueGains(int speed, int lines);
// Per-sample offsets of pixel_cal from a dark scan (at the offset position
// with closed shutters while the lamp is on, else where the holder stands).
int TuneDigitalOffsets(int speed, int lines);
// Per-sample multipliers of pixel_cal from a bright scan.
int TuneDigitalGains(int speed, int lines);

// The six stages in order, PrepareTuning first, stopping at the first that
// returns non-zero; 0 when all six ran to their end.
int RunTuningStages(int speed);

}  // namespace lumbra
