// The per-user calibration file: where it lies by default, loading it when
// it exists and saving it where its folder may not exist yet.
#pragma once
#include <cstddef>

namespace lumbra::sane {

// $XDG_DATA_HOME/lumbra/calibration.cal, or ~/.local/share/lumbra/... when
// that is not set (the XDG default); empty when neither can be found or the
// path does not fit in size bytes.
void DefaultCalibrationFile(char* out, size_t size);

// Loads path when a file of that name exists: 1 loaded, 0 no such file, -1
// refused (not a whole calibration file: the check of the word `load`, and
// every line must pass it; or unreadable), which changes nothing.
int LoadCalibrationIfPresent(const char* path);

// Saves the calibration in force to path, making its folder first; 0 or -1.
int SaveCalibration(const char* path);

}  // namespace lumbra::sane
