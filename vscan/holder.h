// The film holder along the carriage: calibration areas, mount, film base
// and frames, and the painting of one line of transmission across the film
// at a holder position, in any band (film.h: the three colours or the
// infrared). In the infrared the clear opening stays clear, the calibration
// bar and the slide mount stay opaque, film base passes kFilmClear (colour
// film) or less (the fog of black-and-white negatives), and frames show
// their infrared picture with its grain; dust (dust.h) lies on the frames'
// pictures in every band.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "dust.h"
#include "film.h"

namespace vscan {

enum HolderType { kHolderNone = 0, kHolderNegative = 1, kHolderSlide = 2 };

// What lies in the holder besides its frames' content.
struct FilmSetup {
  Emulsion emulsion = Emulsion::kDye;
  NegativeFilm negative = StandardNegative();  // the stock and exposure of negatives
  int dust = 0;       // pieces of dust per frame
  uint32_t seed = 1;  // of the dust, the grain and the frames' places
  double strip_mm = 0;  // largest offset of a frame from its nominal place (VSCAN_STRIP)
};

// Where a frame's picture really lies, against its nominal place: along the
// film in carriage units (positive further out from home), across it in
// cells (1/4000 inch, positive towards the line's last cell).
struct FramePlace {
  double along = 0;
  double across = 0;
};

// The places of the frames of a holder, drawn from the seed, none more than
// max_mm off along the film. A negative strip is cut by hand and placed by
// hand, and its camera spaced the frames unevenly: each frame is off on its
// own, but neighbours keep a gap of at least kMinStripGapMm between them. A
// slide mount sits a little off in its slot, and its opening a little off
// across too (up to a quarter of max_mm). All zero for max_mm 0.
std::vector<FramePlace> PlaceFrames(HolderType type, uint32_t seed, double max_mm);
constexpr double kMinStripGapMm = 0.5;
constexpr double kMaxStripMm = 2.5;

struct Holder {
  HolderType type = kHolderNone;
  FilmKind film = FilmKind::kNegative;
  Emulsion emulsion = Emulsion::kDye;
  std::vector<int> frame_positions;   // carriage units: the nominal places
  std::vector<FramePlace> places;     // one per frame: where it really lies
  double film_extent[2] = {0, 0};     // negative film along the holder, carriage units
  std::vector<Chart> charts;          // one per frame
  std::vector<FrameDust> dust;        // one per frame
  std::unique_ptr<FilmPicture> picture;  // replaces the charts when set
  float base[kBands] = {1, 1, 1, 1};  // unexposed film between frames
  uint32_t grain_seed = 0;
};

// Builds the holder of a type; picture may be null (test charts).
void BuildHolder(HolderType type, const FilmSetup& setup, std::unique_ptr<FilmPicture> picture,
                 Holder* holder);

// Holder position (carriage units) of the left edge (px = 0) of the picture
// of the frame that ends at frame_position; px grows with the position by
// kCellsPerUnit per unit. Across the film, picture row py lies at cell
// kPictureAcross1 - py of the sensor line.
double PictureStart(int frame_position);

// Where the picture of frame f (from 0) of the holder really lies along the
// film: its near end and its centre, in carriage units.
double FramePictureStart(const Holder& holder, int f);
double FramePictureCentre(const Holder& holder, int f);

// The pixels of a scan line across the film: centre of pixel i at
// u0 + (i + 0.5) * pitch, in 1/4000 inch.
struct PixelGrid {
  int count = 0;
  double u0 = 0, pitch = 1;
  std::vector<int> picture_row;  // per pixel: row of a FilmPicture, -1 outside
};

void BuildGrid(int count, double u0, double pitch, const Holder& holder, PixelGrid* grid);

// Writes the transmission in `band` at holder position h (carriage units)
// for every pixel of the grid. With no holder the light path is open.
void PaintLine(const Holder& holder, bool present, double h, int band, const PixelGrid& grid,
               float* out);

}  // namespace vscan
