/*
 * Builds a simulated film holder from a setup and paints one line of transmission across the film
 * at a holder position. BuildHolder fills the nominal frame positions, their real places
 * (PlaceFrames), per-frame charts and dust, and the unexposed base. BuildGrid caches which row of
 * a loaded picture lies under each pixel of a line. PaintLine picks from the position the clear
 * opening, bar, mount, film base or a frame, and PaintPicture layers content, then infrared grain,
 * then dust. The grid's cached rows come from the holder's picture height, so it is built from the
 * holder it later paints.
 */
#include "holder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "physics.h"
#include "sensor.h"

namespace vscan {

// Every per-frame vector is cleared first, so a holder can be rebuilt in place; kHolderNone gets
// no frames, charts or dust.
void BuildHolder(HolderType type, const FilmSetup& setup, std::unique_ptr<FilmPicture> picture,
                 Holder* holder) {
  holder->type = type;
  holder->frame_positions.clear();
  holder->charts.clear();
  holder->dust.clear();
  holder->film = type == kHolderSlide ? FilmKind::kSlide : FilmKind::kNegative;
  holder->emulsion = setup.emulsion;
  // Mixed with its own constant so the grain's draws differ from those of the frame places, which
  // mix the same seed with another.
  holder->grain_seed = Mix32(setup.seed ^ 0x6A41E5EDU);
  if (type == kHolderNegative)
    holder->frame_positions.assign(std::begin(phys::kNegFramePositions),
                                   std::end(phys::kNegFramePositions));
  else if (type == kHolderSlide)
    holder->frame_positions.assign(std::begin(phys::kPosFramePositions),
                                   std::end(phys::kPosFramePositions));
  // One place per frame, all zero when strip_mm is 0 or less.
  holder->places = PlaceFrames(type, setup.seed, setup.strip_mm);
  // A strip placed by hand may reach a little further towards either end.
  holder->film_extent[0] = setup.strip_mm > 0 ? phys::kStripFilm[0] : phys::kNegFilm[0];
  holder->film_extent[1] = setup.strip_mm > 0 ? phys::kStripFilm[1] : phys::kNegFilm[1];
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
  // Charts are still made when a picture is given; PaintContent uses the picture instead whenever
  // it is set.
  holder->picture = std::move(picture);
}

// Example: frame_position 600 gives a window centre of 600 - 236 = 364 and a picture start of 364
// - 226.75 = 137.25.
double PictureStart(int frame_position) {
  double centre = frame_position - phys::kFrameWindowUnits / 2;
  return centre - phys::kPictureUnits / 2;
}

// Draws happen in frame order (for slides, along then across per frame), so changing that order
// moves every frame for a given seed.
std::vector<FramePlace> PlaceFrames(HolderType type, uint32_t seed, double max_mm) {
  const bool negative = type == kHolderNegative;
  const int* nominal = negative ? phys::kNegFramePositions : phys::kPosFramePositions;
  const size_t frames = type == kHolderNegative ? std::size(phys::kNegFramePositions)
                        : type == kHolderSlide  ? std::size(phys::kPosFramePositions)
                                                : 0;
  std::vector<FramePlace> places(frames);
  if (max_mm <= 0) return places;
  // Example: max_mm 2.5 gives reach 2.5 / 25.4 * 320 = 31.5 units; the 0.5 mm gap is 6.3 units.
  const double reach = max_mm / 25.4 * phys::kUnitsPerInch;
  const double min_gap = kMinStripGapMm / 25.4 * phys::kUnitsPerInch;
  Rng rng{Mix32(seed ^ 0x57A1B5E7U)};
  for (size_t i = 0; i < frames; ++i) {
    double lo = -reach;
    if (negative && i > 0) {
      // No closer to the frame before than the smallest gap.
      const double gap = nominal[i] - nominal[i - 1] - phys::kPictureUnits;
      // Example: frames 600 and 1080 leave a gap of 1080 - 600 - 453.5 = 26.5 units between
      // pictures, so lo is the previous along minus 20.2, keeping the pictures at least 6.3 units
      // apart.
      lo = std::max(lo, places[i - 1].along - (gap - min_gap));
    }
    places[i].along = rng.Uniform(lo, reach);
    // Converted to cells and quartered: with reach 31.5 units, up to about 98 cells either way.
    if (!negative) places[i].across = rng.Uniform(-1.0, 1.0) * reach * phys::kCellsPerUnit / 4;
  }
  return places;
}

double FramePictureStart(const Holder& holder, int f) {
  return PictureStart(holder.frame_positions[f]) + holder.places[f].along;
}

double FramePictureCentre(const Holder& holder, int f) {
  return FramePictureStart(holder, f) + phys::kPictureUnits / 2;
}

namespace {

// Between a picture row and its place across the film (1/4000 inch from cell
// 0), both ways: the picture's top lies at the line's far end (see film.h on
// upright), and a picture placed off across (FramePlace) moves with its
// frame.
double FlipAcross(double v, double across = 0) { return phys::kPictureAcross1 + across - v; }

}  // namespace

// Rows are cached for the nominal place across (across 0) only; PictureRow computes them afresh
// for frames placed off it.
void BuildGrid(int count, double u0, double pitch, const Holder& holder, PixelGrid* grid) {
  grid->count = count;
  grid->u0 = u0;
  grid->pitch = pitch;
  grid->picture_row.assign(count, -1);
  if (!holder.picture) return;
  const int rows = holder.picture->height;
  for (int i = 0; i < count; ++i) {
    double py = FlipAcross(u0 + (i + 0.5) * pitch);
    // Example: a pixel centred at cell 3890 gives py 0 (the picture's top), while one at cell 110
    // gives py 3780 and stays outside.
    if (py >= 0 && py < kPictureHeight)
      grid->picture_row[i] = std::min(rows - 1, static_cast<int>(py * rows / kPictureHeight));
  }
}

namespace {

// Pixels whose centres lie in [a, b) across the film.
void PixelSpan(const PixelGrid& g, double a, double b, int* i0, int* i1) {
  // Gives the first pixel whose centre lies at or after u. Example: u0 0, pitch 1, u 3.5 gives
  // ceil(3.0) = 3, whose centre is 3.5; u 3.6 gives 4. Clamping to 0..count keeps spans beyond the
  // grid empty.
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
  // The max leaves nothing filled when b lies before a.
  std::fill(out + i0, out + std::max(i0, i1), value);
}

// The picture row under pixel i of the grid, -1 outside, for a picture
// placed across off the grid's own (which holds the rows of a picture in
// its nominal place).
int PictureRow(const PixelGrid& g, int rows, double across, int i) {
  if (across == 0) return g.picture_row[i];
  const double py = FlipAcross(g.u0 + (i + 0.5) * g.pitch, across);
  if (py < 0 || py >= kPictureHeight) return -1;
  return std::min(rows - 1, static_cast<int>(py * rows / kPictureHeight));
}

void PaintContent(const Holder& holder, int frame, double px, int band, const PixelGrid& g,
                  float* out) {
  const double across = holder.places[frame].across;
  const double a = phys::kPictureAcross0 + across, b = phys::kPictureAcross1 + across;
  if (holder.picture) {
    const FilmPicture& p = *holder.picture;
    // Example: px 5669 would give col = width, so the clamp holds it on the last column.
    int col = std::clamp(static_cast<int>(px * p.width / kPictureWidth), 0, p.width - 1);
    const uint16_t* column = p.samples.data() + static_cast<size_t>(col) * p.height * 3;
    const float* lut = p.lut[band];
    // The infrared band reads the red sample through its own table.
    const int sample = band == kInfrared ? kInfraredSample : band;
    for (int i = 0; i < g.count; ++i) {
      int row = PictureRow(g, p.height, across, i);
      // Pixels off the picture keep what PaintLine filled in, the base or the mount.
      if (row >= 0) out[i] = lut[column[row * 3 + sample]];
    }
    return;
  }
  const Chart& chart = holder.charts[frame];
  // The background covers only the picture's extent across; rects painted later overwrite earlier
  // ones.
  Fill(g, a, b, chart.background[band], out);
  for (const ChartRect& r : chart.rects)
    if (px >= r.px0 && px < r.px1)
      Fill(g, FlipAcross(r.py1, across), FlipAcross(r.py0, across), r.t[band], out);
}

struct DustLine {
  const PixelGrid* grid;
  float* out;
  double across;
};

// Darkens the pixels under a stretch of dust, within the picture.
void DarkenUnderDust(void* context, const DustSpan& span) {
  const auto* line = static_cast<const DustLine*>(context);
  // Clipped to the picture across, so dust never darkens film base or mount outside it.
  const double a = std::max(FlipAcross(span.py1, line->across), phys::kPictureAcross0 + line->across);
  const double b = std::min(FlipAcross(span.py0, line->across), phys::kPictureAcross1 + line->across);
  int i0, i1;
  PixelSpan(*line->grid, a, b, &i0, &i1);
  // Multiplying lets overlapping pieces of dust darken together.
  for (int i = i0; i < i1; ++i) line->out[i] *= span.transmission;
}

void PaintPicture(const Holder& holder, int frame, double px, int band, const PixelGrid& g,
                  float* out) {
  // Content first, since it overwrites; grain and dust then multiply on top of it.
  PaintContent(holder, frame, px, band, g, out);
  const double across = holder.places[frame].across;
  if (band == kInfrared) {
    // Each frame has its own grain.
    const uint32_t column = GrainColumn(Mix32(holder.grain_seed + static_cast<uint32_t>(frame)), px);
    int i0, i1;
    PixelSpan(g, phys::kPictureAcross0 + across, phys::kPictureAcross1 + across, &i0, &i1);
    for (int i = i0; i < i1; ++i)
      out[i] *= InfraredGrain(column, FlipAcross(g.u0 + (i + 0.5) * g.pitch, across));
  }
  const FrameDust& dust = holder.dust[frame];
  if (dust.specks.empty()) return;
  DustLine line{&g, out, across};
  DustAcross(dust, px, &DarkenUnderDust, &line);
}

}  // namespace

// Tests run in priority order: open path, clear opening, bar, then film base or mount, then any
// frame's picture on top.
void PaintLine(const Holder& holder, bool present, double h, int band, const PixelGrid& g,
               float* out) {
  auto fill_all = [&](double v) { std::fill(out, out + g.count, static_cast<float>(v)); };
  // Returning the lambda's void call ends the function after filling.
  if (!present || holder.type == kHolderNone) return fill_all(1.0);
  const bool neg = holder.type == kHolderNegative;
  const double* clear = neg ? phys::kNegClear : phys::kPosClear;
  const double* bar = neg ? phys::kNegBar : phys::kPosBar;
  if (h >= clear[0] && h < clear[1]) return fill_all(1.0);
  if (h >= bar[0] && h < bar[1]) return fill_all(phys::kBarTransmission);
  // Only negatives have film base; on slides everything outside the openings is mount.
  bool on_film = neg && h >= holder.film_extent[0] && h < holder.film_extent[1];
  fill_all(on_film ? holder.base[band] : phys::kMountTransmission);
  // Which frame's picture, if any, lies under h.
  for (size_t f = 0; f < holder.frame_positions.size(); ++f) {
    const double along = holder.places[f].along;
    double centre = holder.frame_positions[f] - phys::kFrameWindowUnits / 2 + along;
    double end = centre + phys::kPictureUnits / 2;
    double start = PictureStart(holder.frame_positions[f]) + along;
    // A half-open span: the first frame containing h wins, and end equals start plus
    // kPictureUnits.
    if (h >= start && h < end) {
      // Picture columns run from the frame's near end (left) to its far end.
      double px = (h - start) * phys::kCellsPerUnit;
      PaintPicture(holder, static_cast<int>(f), px, band, g, out);
      return;
    }
  }
}

}  // namespace vscan
