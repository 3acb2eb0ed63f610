// The finished positive a frame scan or a thumbnail makes of the picture in
// the scan buffer, for the film the settings name (develop slide, neg, bw):
// the colours registered to a fraction of a line where the read could only
// move whole lines (the thumbnail, a SANE preview), the film's frames and
// its unexposed film found where the holder puts them, and the picture
// developed in place (develop/film_develop.h). What was found and from
// where goes to the person on their notice handle.
#pragma once
#include <cstdint>

#include "develop/film_develop.h"
#include "job/develop_settings.h"
#include "output/picture_encoding.h"

namespace lumbra {

// What the picture is meant as.
enum class ScanKind {
  kFrame,      // a frame scan at 4000 lines per inch
  kThumbnail,  // the thumbnail of the whole holder at 160
};

// Develops the scan buffer's picture as film says; grey: the picture is
// wanted in one channel even when the film is in colour (a SANE frontend's
// Gray mode). Returns the encoding the buffer then holds: developed (sRGB,
// colour or grey), or as scanned when film is kNone or nothing could be
// developed (said on the notice handle).
PictureEncoding DevelopScan(DevelopFilm film, ScanKind kind, bool grey = false);

// A frame's development measured before the frame is cut to its image: the
// unexposed film beside it, the best source of the film base, and the
// holder's mount, which must stay out of the black and white points, are
// where the film's own geometry puts them only in the uncut picture.
struct MeasuredDevelop {
  DevelopFilm film = DevelopFilm::kNone;
  bool measured = false;  // false: nothing to develop, or it could not be measured (said)
  DevelopReport report;
};

// Measures the frame in the scan buffer as DevelopScan would, and says what
// it found; nothing in the buffer changes.
MeasuredDevelop MeasureFrameDevelop(DevelopFilm film);
// Develops the frame in the scan buffer, cut since or not, with what was
// measured: DevelopScan's result (grey as there).
PictureEncoding DevelopMeasuredFrame(const MeasuredDevelop& measured, bool grey = false);

// The thumbnail's read takes the correction of sensor cell i (its offset and
// multiplier) for thumbnail pixel i, as it always has, though pixel i covers
// cells 25i to 25i + 24: the first 160 cells' corrections, all near the
// line's end where the light falls off most, make most of the picture some
// 10 % brighter than the film is, and clip its clearest parts the sooner.
// For a thumbnail that is developed, this puts the mean correction of the
// cells each pixel covers in their place while it lives, and the
// corrections back after. Nothing changes when film is kNone.
class ThumbnailCorrection {
 public:
  explicit ThumbnailCorrection(DevelopFilm film);
  ~ThumbnailCorrection();
  ThumbnailCorrection(const ThumbnailCorrection&) = delete;
  ThumbnailCorrection& operator=(const ThumbnailCorrection&) = delete;

 private:
  bool active_ = false;
  int first_ = 0;
  int32_t saved_[2][3 * 160] = {};  // offsets and multipliers of the entries replaced
};

// Notices once per run what a developed picture leaves aside: the converter
// (export) gets the raw file, which it writes as scanned; out8i's inversion
// is not applied to a positive. For the frame scan and the thumbnail before
// they write.
void NoteDevelopOutputs(DevelopFilm film, bool converter);

}  // namespace lumbra
