#include "holder.h"

#include <algorithm>
#include <cmath>

#include "physics.h"
#include "sensor.h"

namespace vscan {

void BuildHolder(HolderType type, const FilmSetup& setup, std::unique_ptr<FilmPicture> picture,
                 Holder* holder) {
  holder->type = type;
  holder->frame_positions.clear();
  holder->charts.clear();
  holder->dust.clear();
  holder->film = type == kHolderSlide ? FilmKind::kSlide : FilmKind::kNegative;
  holder->emulsion = setup.emulsion;
  holder->grain_seed = Mix32(setup.seed ^ 0x6A41E5EDU);
  if (type == kHolderNegative)
    holder->frame_positions.assign(std::begin(phys::kNegFramePositions),
                                   std::end(phys::kNegFramePositions));
  else if (type == kHolderSlide)
    holder->frame_positions.assign(std::begin(phys::kPosFramePositions),
                                   std::end(phys::kPosFramePositions));
  const Film film{holder->film, setup.emulsion, setup.negative};
  for (size_t i = 0; i < holder->frame_positions.size(); ++i) {
    holder->charts.push_back(MakeChart(film, static_cast<int>(i)));
    holder->dust.push_back(MakeFrameDust(setup.seed, static_cast<int>(i), setup.dust));
  }
  // Negative film between frames is unexposed: its transmission for a
  // scene at or below the floor.
  for (int b = 0; b < kBands; ++b)
    holder->base[b] = type == kHolderNegative
                          ? BandTransmission(film, b, 0.0)
                          : static_cast<float>(phys::kMountTransmission);
  holder->picture = std::move(picture);
}

double PictureStart(int frame_position) {
  double centre = frame_position - phys::kFrameWindowUnits / 2;
  return centre - phys::kPictureUnits / 2;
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

void PaintContent(const Holder& holder, int frame, double px, int band, const PixelGrid& g,
                  float* out) {
  const double a = phys::kPictureAcross0, b = phys::kPictureAcross1;
  if (holder.picture) {
    const FilmPicture& p = *holder.picture;
    int col = std::clamp(static_cast<int>(px * p.width / kPictureWidth), 0, p.width - 1);
    const uint16_t* column = p.samples.data() + static_cast<size_t>(col) * p.height * 3;
    const float* lut = p.lut[band];
    const int sample = band == kInfrared ? kInfraredSample : band;
    for (int i = 0; i < g.count; ++i) {
      int row = g.picture_row[i];
      if (row >= 0) out[i] = lut[column[row * 3 + sample]];
    }
    return;
  }
  const Chart& chart = holder.charts[frame];
  Fill(g, a, b, chart.background[band], out);
  for (const ChartRect& r : chart.rects)
    if (px >= r.px0 && px < r.px1) Fill(g, FlipAcross(r.py1), FlipAcross(r.py0), r.t[band], out);
}

struct DustLine {
  const PixelGrid* grid;
  float* out;
};

// Darkens the pixels under a stretch of dust, within the picture.
void DarkenUnderDust(void* context, const DustSpan& span) {
  const auto* line = static_cast<const DustLine*>(context);
  const double a = std::max(FlipAcross(span.py1), phys::kPictureAcross0);
  const double b = std::min(FlipAcross(span.py0), phys::kPictureAcross1);
  int i0, i1;
  PixelSpan(*line->grid, a, b, &i0, &i1);
  for (int i = i0; i < i1; ++i) line->out[i] *= span.transmission;
}

void PaintPicture(const Holder& holder, int frame, double px, int band, const PixelGrid& g,
                  float* out) {
  PaintContent(holder, frame, px, band, g, out);
  if (band == kInfrared) {
    // Each frame has its own grain.
    const uint32_t column = GrainColumn(Mix32(holder.grain_seed + static_cast<uint32_t>(frame)), px);
    int i0, i1;
    PixelSpan(g, phys::kPictureAcross0, phys::kPictureAcross1, &i0, &i1);
    for (int i = i0; i < i1; ++i)
      out[i] *= InfraredGrain(column, FlipAcross(g.u0 + (i + 0.5) * g.pitch));
  }
  const FrameDust& dust = holder.dust[frame];
  if (dust.specks.empty()) return;
  DustLine line{&g, out};
  DustAcross(dust, px, &DarkenUnderDust, &line);
}

}  // namespace

void PaintLine(const Holder& holder, bool present, double h, int band, const PixelGrid& g,
               float* out) {
  auto fill_all = [&](double v) { std::fill(out, out + g.count, static_cast<float>(v)); };
  if (!present || holder.type == kHolderNone) return fill_all(1.0);
  const bool neg = holder.type == kHolderNegative;
  const double* clear = neg ? phys::kNegClear : phys::kPosClear;
  const double* bar = neg ? phys::kNegBar : phys::kPosBar;
  if (h >= clear[0] && h < clear[1]) return fill_all(1.0);
  if (h >= bar[0] && h < bar[1]) return fill_all(phys::kBarTransmission);
  bool on_film = neg && h >= phys::kNegFilm[0] && h < phys::kNegFilm[1];
  fill_all(on_film ? holder.base[band] : phys::kMountTransmission);
  // Which frame's picture, if any, lies under h.
  for (size_t f = 0; f < holder.frame_positions.size(); ++f) {
    double centre = holder.frame_positions[f] - phys::kFrameWindowUnits / 2;
    double end = centre + phys::kPictureUnits / 2;
    double start = PictureStart(holder.frame_positions[f]);
    if (h >= start && h < end) {
      // Picture columns run from the frame's near end (left) to its far end.
      double px = (h - start) * phys::kCellsPerUnit;
      PaintPicture(holder, static_cast<int>(f), px, band, g, out);
      return;
    }
  }
}

}  // namespace vscan
