// The film holder along the carriage: calibration areas, mount, film base
// and frames, and the painting of one line of transmission across the film
// at a holder position.
#pragma once
#include <memory>
#include <vector>

#include "film.h"

namespace vscan {

enum HolderType { kHolderNone = 0, kHolderNegative = 1, kHolderSlide = 2 };

struct Holder {
  HolderType type = kHolderNone;
  FilmKind film = FilmKind::kNegative;
  std::vector<int> frame_positions;   // carriage units
  std::vector<Chart> charts;          // one per frame
  std::unique_ptr<FilmPicture> picture;  // replaces the charts when set
  float base[3] = {1, 1, 1};          // unexposed film between frames
};

// Builds the holder of a type; picture may be null (test charts).
void BuildHolder(HolderType type, std::unique_ptr<FilmPicture> picture, Holder* holder);

// The pixels of a scan line across the film: centre of pixel i at
// u0 + (i + 0.5) * pitch, in 1/4000 inch.
struct PixelGrid {
  int count = 0;
  double u0 = 0, pitch = 1;
  std::vector<int> picture_row;  // per pixel: row of a FilmPicture, -1 outside
};

void BuildGrid(int count, double u0, double pitch, const Holder& holder, PixelGrid* grid);

// Writes the transmission of colour c at holder position h (carriage units)
// for every pixel of the grid. With no holder the light path is open.
void PaintLine(const Holder& holder, bool present, double h, int colour, const PixelGrid& grid,
               float* out);

}  // namespace vscan
