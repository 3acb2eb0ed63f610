// Bringing the scanner into a known state before a tuning measures: the
// measurement window, and the lamp watched until its brightness settles.
#pragma once

namespace lumbra {

// The full-width measurement window of lines lines at the current depth,
// with frame value 12. Returns the abort poll's result.
int SetMeasureWindow(int lines);

// Scans a 16-line window four times a second at neutral exposure until the
// overall brightness has drifted by at most tolerance per read over the last
// eight reads (and is at least 20000), a read fails, or an abort. Window,
// scan mode and frame value are the scanner's own again afterwards; the
// exposure settings of the record are not touched. Returns the abort poll.
int SettleLamp(int tolerance);

// The first tuning stage: neutral analogue and digital settings, holder at
// its gain calibration position, focus set, lamp settled. Returns the abort
// poll's result.
int PrepareTuning(int speed, int lines);

}  // namespace lumbra
