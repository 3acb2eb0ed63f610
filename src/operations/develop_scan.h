// The finished positive a frame scan or a thumbnail makes of the picture in
// the scan buffer, for the film the settings name (develop slide, neg, bw):
// the colours registered to a fraction of a line where the read could only
// move whole lines (the thumbnail, a SANE preview), the film's frames and
// its unexposed film found where the holder puts them, and the picture
// developed in place (develop/film_develop.h). What was found and from
// where goes to the person on their notice handle.
#pragma once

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

// Notices once per run what a developed picture leaves aside: the converter
// (export) gets the raw file, which it writes as scanned; out8i's inversion
// is not applied to a positive. For the frame scan and the thumbnail before
// they write.
void NoteDevelopOutputs(DevelopFilm film, bool converter);

}  // namespace lumbra
