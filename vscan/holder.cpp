#include "holder.h"

#include <algorithm>
#include <cmath>

#include "physics.h"

namespace vscan {

void BuildHolder(HolderType type, std::unique_ptr<FilmPicture> picture, Holder* holder) {
  holder->type = type;
  holder->frame_positions.clear();
  holder->charts.clear();
  holder->film = type == kHolderSlide ? FilmKind::kSlide : FilmKind::kNegative;
  if (type == kHolderNegative)
    holder->frame_positions.assign(std::begin(phys::kNegFramePositions),
                                   std::end(phys::kNegFramePositions));
  else if (type == kHolderSlide)
    holder->frame_positions.assign(std::begin(phys::kPosFramePositions),
                                   std::end(phys::kPosFramePositions));
  for (size_t i = 0; i < holder->frame_positions.size(); ++i)
    holder->charts.push_back(MakeChart(holder->film, static_cast<int>(i)));
  for (int c = 0; c < 3; ++c)
    holder->base[c] = type == kHolderNegative ? static_cast<float>(phys::kNegBase[c])
                                              : static_cast<float>(phys::kMountTransmission);
  holder->picture = std::move(picture);
}

namespace {

// Between a picture row and its place across the film (1/4000 inch from cell
// 0), both ways: the picture's top lies at the line's far end (see film.h on
// upright).
double FlipAcross(double v) { return phys::kPictureAcross1 - v; }

}  // namespace

void BuildGrid(int count, double u0, double pitch, const Holder& holder, PixelGrid* grid) {
  grid->count = count;
  grid->u0 = u0;
  grid->pitch = pitch;
  grid->picture_row.assign(count, -1);
  if (!holder.picture) return;
  const int rows = holder.picture->height;
  for (int i = 0; i < count; ++i) {
    double py = FlipAcross(u0 + (i + 0.5) * pitch);
    if (py >= 0 && py < kPictureHeight)
      grid->picture_row[i] = std::min(rows - 1, static_cast<int>(py * rows / kPictureHeight));
  }
}

namespace {

// Pixels whose centres lie in [a, b) across the film.
void PixelSpan(const PixelGrid& g, double a, double b, int* i0, int* i1) {
  auto index = [&](double u) {
    double k = std::ceil((u - g.u0) / g.pitch - 0.5);
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(g.count)));
  };
  *i0 = index(a);
  *i1 = index(b);
}

void Fill(const PixelGrid& g, double a, double b, float value, float* out) {
  int i0, i1;
  PixelSpan(g, a, b, &i0, &i1);
  std::fill(out + i0, out + std::max(i0, i1), value);
}

void PaintPicture(const Holder& holder, int frame, double px, int colour, const PixelGrid& g,
                  float* out) {
  const double a = phys::kPictureAcross0, b = phys::kPictureAcross1;
  if (holder.picture) {
    const FilmPicture& p = *holder.picture;
    int col = std::clamp(static_cast<int>(px * p.width / kPictureWidth), 0, p.width - 1);
    const uint16_t* column = p.samples.data() + static_cast<size_t>(col) * p.height * 3;
    const float* lut = p.lut[colour];
    for (int i = 0; i < g.count; ++i) {
      int row = g.picture_row[i];
      if (row >= 0) out[i] = lut[column[row * 3 + colour]];
    }
    return;
  }
  const Chart& chart = holder.charts[frame];
  Fill(g, a, b, chart.background[colour], out);
  for (const ChartRect& r : chart.rects)
    if (px >= r.px0 && px < r.px1) Fill(g, FlipAcross(r.py1), FlipAcross(r.py0), r.t[colour], out);
}

}  // namespace

void PaintLine(const Holder& holder, bool present, double h, int colour, const PixelGrid& g,
               float* out) {
  auto fill_all = [&](double v) { std::fill(out, out + g.count, static_cast<float>(v)); };
  if (!present || holder.type == kHolderNone) return fill_all(1.0);
  const bool neg = holder.type == kHolderNegative;
  const double* clear = neg ? phys::kNegClear : phys::kPosClear;
  const double* bar = neg ? phys::kNegBar : phys::kPosBar;
  if (h >= clear[0] && h < clear[1]) return fill_all(1.0);
  if (h >= bar[0] && h < bar[1]) return fill_all(phys::kBarTransmission);
  bool on_film = neg && h >= phys::kNegFilm[0] && h < phys::kNegFilm[1];
  fill_all(on_film ? holder.base[colour] : phys::kMountTransmission);
  // Which frame's picture, if any, lies under h.
  for (size_t f = 0; f < holder.frame_positions.size(); ++f) {
    double centre = holder.frame_positions[f] - phys::kFrameWindowUnits / 2;
    double end = centre + phys::kPictureUnits / 2;
    double start = centre - phys::kPictureUnits / 2;
    if (h >= start && h < end) {
      // Picture columns run from the frame's near end (left) to its far end.
      double px = (h - start) * phys::kCellsPerUnit;
      PaintPicture(holder, static_cast<int>(f), px, colour, g, out);
      return;
    }
  }
}

}  // namespace vscan
