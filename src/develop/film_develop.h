// A scanned film frame, or a row of them, developed into a finished positive
// in place: the frame's blocks measured, the film base found, the curve of
// each frame worked out (film_curve.h) and applied as tables. The picture
// then holds sRGB-encoded samples of the same width; a black-and-white
// negative holds its one channel in all three.
#pragma once
#include <cstdint>
#include <vector>

#include "develop/film_curve.h"
#include "develop/film_samples.h"
#include "develop/picture_view.h"
#include "job/develop_settings.h"

namespace lumbra {

// A frame of the picture: where its picture lies (measured a little inside
// its edges, so that neither the holder's mount nor the film between the
// frames counts) and the lines its curve is applied to.
struct FilmFrame {
  PictureBox content;
  uint32_t line0 = 0, line1 = 0;
};

// Where the film base comes from, in the order it is looked for.
enum class BaseSource {
  kNone,    // slides: there is none
  kFilm,    // unexposed film beside or between the frames
  kTuning,  // the negative tuning, which brought the base to a known level
  kFrame,   // the frame's own clearest part
};

struct DevelopPlan {
  DevelopFilm film = DevelopFilm::kNone;
  std::vector<FilmFrame> frames;
  // Strips where unexposed film may show; a strip counts when it is even and
  // no denser than the frames' own clearest part.
  std::vector<PictureBox> base;
  // What the negative tuning brings the base to in this picture (16-bit
  // scale), when the calibration is one.
  bool tuned_base = false;
  double tuned_base_sample[3] = {0, 0, 0};
};

struct DevelopReport {
  BaseSource base_source = BaseSource::kNone;
  int base_strip = -1;                 // kFilm: which of plan.base
  bool base_clipped = false;           // kFilm: at the top of the scale
  double base_density[3] = {0, 0, 0};  // channel 0 only for black-and-white
  double weights[3] = {1, 1, 1};       // black-and-white: the channels' mix
  std::vector<FilmCurve> curves;       // one per frame
};

// Develops view as plan says. 0; or -1 when a frame has no pixel to measure
// (the picture is then as it was).
int DevelopPicture(const PictureView& view, const DevelopPlan& plan, DevelopReport* report);

// The two halves of DevelopPicture, for a picture that changes between the
// measure and the tables (a frame cut to its image after its film around it
// was measured): the curves of each frame and the base, 0 or -1 as above,
// nothing changed in view; then the tables of report applied to the lines of
// each frame that view still has.
int MeasureDevelopment(const PictureView& view, const DevelopPlan& plan, DevelopReport* report);
void ApplyDevelopment(const PictureView& view, DevelopFilm film, const std::vector<FilmFrame>& frames,
                      const DevelopReport& report);

}  // namespace lumbra
