// The read of a thumbnail of the whole holder, shared by the thumbnail word
// and the finding of frames: the lamp, the carriage home, the thumbnail
// window and the read into the scan buffer, with no file.
#pragma once

#include "job/develop_settings.h"

namespace lumbra {

// Holder is the type the film status reported (not none). ReadScan's result
// (0, or -1 for a failed or aborted read), or kThumbnailNotRead when a step
// point or a refused scan mode (noticed) ended it before the read. A
// thumbnail to be developed as film is corrected per pixel for what it
// shows (ThumbnailCorrection); kNone reads it as it always was.
constexpr int kThumbnailNotRead = -2;
int ReadThumbnail(int holder, DevelopFilm developed_as = DevelopFilm::kNone);

// The thumbnail's lines along the holder: line k covers carriage units
// kThumbnailOrigin + 2k to + 2k + 2, read outwards from near home.
constexpr int kThumbnailOrigin = 36;
constexpr int kThumbnailUnitsPerLine = 2;

}  // namespace lumbra
