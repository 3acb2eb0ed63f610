#include "operations/develop_scan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "acquisition/line_shift.h"
#include "acquisition/scan_buffer.h"
#include "develop/colour_rows.h"
#include "develop/film_develop.h"
#include "develop/grey_picture.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/notices.h"
#include "operations/frames.h"

namespace lumbra {

namespace {

// ---- Where the film lies ----------------------------------------------------
// A frame's picture (36 mm) is centred in its window of kFrameWindowUnits
// carriage units (320 per inch); across the line it covers the image cells
// 110 to 3890 of 4000, with the film's edge (negatives) or the mount
// (slides) beside it.
constexpr double kPictureUnits = 453.5;
constexpr double kAcross0 = 110, kAcross1 = 3890, kCells = 4000;
// Frame scans: one line per film cell along, one pixel per cell across.
// Their picture is measured this far inside its edges (a frame placed a
// little off still keeps the film around it out), and unexposed film is
// looked for in strips this far from the window's ends and the line's.
constexpr uint32_t kFrameInsetLines = 180, kFrameInsetPixels = 90;
constexpr uint32_t kStripFrom = 12, kStripTo = 92;
// The thumbnail: one line per two carriage units, from the holder's
// thumbnail origin; a pixel per 25 cells across.
constexpr double kThumbnailOrigin = 2996 - 2 * 1480;
constexpr double kThumbnailUnitsPerLine = 2;
constexpr double kThumbnailCellsPerPixel = 25;
constexpr double kThumbnailInsetLines = 5, kThumbnailInsetPixels = 4;

// A plan, and for each of its strips of film base where it lies, as the
// person is told.
struct Plan {
  DevelopPlan develop;
  std::vector<const char*> where;
  void Strip(const PictureBox& box, const char* place) {
    develop.base.push_back(box);
    where.push_back(place);
  }
};

constexpr const char* kBetween = "on the unexposed film between the frames";
constexpr const char* kBeside = "on the unexposed film beside the frame";
constexpr const char* kEdges = "on the unexposed film at the film's edges";

uint32_t Clamp(double v, uint32_t hi) {
  return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, static_cast<long>(hi)));
}

// The frame scan: one frame, with film or mount on all four sides.
Plan FramePlan(const PictureView& view) {
  Plan plan;
  const uint32_t lines = view.lines, pixels = view.pixels();
  const uint32_t p0 = Clamp(kAcross0 + kFrameInsetPixels, pixels), p1 = Clamp(kAcross1 - kFrameInsetPixels, pixels);
  const uint32_t l0 = std::min(kFrameInsetLines, lines / 4), l1 = lines - l0;
  plan.develop.frames.push_back(FilmFrame{PictureBox{l0, l1, p0, p1}, 0, lines});
  if (lines > 2 * kStripTo) {
    plan.Strip(PictureBox{kStripFrom, kStripTo, p0, p1}, kBetween);
    plan.Strip(PictureBox{lines - kStripTo, lines - kStripFrom, p0, p1}, kBetween);
  }
  if (pixels > 2 * kStripTo) {
    plan.Strip(PictureBox{l0, l1, kStripFrom, kStripTo}, kBeside);
    plan.Strip(PictureBox{l0, l1, pixels - kStripTo, pixels - kStripFrom}, kBeside);
  }
  return plan;
}

double ThumbnailLine(double units) { return (units - kThumbnailOrigin) / kThumbnailUnitsPerLine; }

// The thumbnail: every frame of the holder with its own curve, the film
// between the frames and at its edges as the base.
Plan ThumbnailPlan(const PictureView& view, int holder) {
  Plan plan;
  std::vector<FilmFrame>& frames = plan.develop.frames;
  const uint32_t lines = view.lines, pixels = view.pixels();
  const uint32_t p0 = Clamp(kAcross0 / kThumbnailCellsPerPixel + kThumbnailInsetPixels, pixels);
  const uint32_t p1 = Clamp(kAcross1 / kThumbnailCellsPerPixel - kThumbnailInsetPixels, pixels);
  // The film's edges beside the pictures, a pixel in from each side.
  const uint32_t edge = Clamp((kCells - kAcross1) / kThumbnailCellsPerPixel, pixels);
  double previous_end = -1, previous_mid = 0;
  for (int f = 0; f < FrameCount(holder); ++f) {
    const double centre = FramePosition(holder, f) - kFrameWindowUnits / 2.0;
    const double start = ThumbnailLine(centre - kPictureUnits / 2), end = ThumbnailLine(centre + kPictureUnits / 2);
    FilmFrame frame;
    frame.content = PictureBox{Clamp(start + kThumbnailInsetLines, lines), Clamp(end - kThumbnailInsetLines, lines),
                               p0, p1};
    if (frame.content.Empty()) continue;
    // Each line takes the curve of the frame nearest to it.
    const double mid = ThumbnailLine(centre);
    frame.line0 = frames.empty() ? 0 : Clamp((previous_mid + mid) / 2, lines);
    if (!frames.empty()) frames.back().line1 = frame.line0;
    frame.line1 = lines;
    frames.push_back(frame);
    if (previous_end >= 0 && start - previous_end > 4)
      plan.Strip(PictureBox{Clamp(previous_end + 2, lines), Clamp(start - 2, lines), p0, p1}, kBetween);
    if (edge > 2 && pixels > 2 * edge) {
      plan.Strip(PictureBox{frame.content.line0, frame.content.line1, 1, edge - 1}, kEdges);
      plan.Strip(PictureBox{frame.content.line0, frame.content.line1, pixels - edge + 1, pixels - 1}, kEdges);
    }
    previous_end = end;
    previous_mid = mid;
  }
  return plan;
}

// ---- What the person learns ---------------------------------------------------

const char* Where(const Plan& plan, const DevelopReport& r) {
  switch (r.base_source) {
    case BaseSource::kFilm: return plan.where[static_cast<size_t>(r.base_strip)];
    case BaseSource::kTuning: return "from the negative tuning (no even, unexposed film beside the frame)";
    default: return "as the frame's clearest part (no unexposed film beside the frame, no negative tuning)";
  }
}

// What the negative tuning brings the base to in a calibrated read: 64000
// before the per-sample multipliers of the positive tuning it keeps (and a
// boost above 1), which lift it further, often past the top of the scale.
void TunedBase(int first_pixel, int pixels, double sample[3]) {
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < pixels; ++x) {
      const int k = 3 * (first_pixel + x) + c;
      if (k >= kPixelCalEntries) break;
      sum += g.pixel_cal[k].multiplier;
      ++n;
    }
    const double multiplier = n ? sum / n / 16384.0 : 1.0;
    const double boost = g.boost[c] > 256 ? g.boost[c] / 256.0 : 1.0;
    sample[c] = std::min(65535.0, 64000.0 * multiplier * boost);
  }
}

void Report(DevelopFilm film, const Plan& plan, const DevelopReport& r, ScanKind kind) {
  if (!NoticesShown()) return;
  const char* what = kind == ScanKind::kThumbnail ? "thumbnail" : "frame";
  if (film == DevelopFilm::kSlide) {
    const FilmCurve& c = r.curves.front();
    Notice("%s developed as a slide: black at %.0f and white at %.0f of 65535%s", what, c.black[0], c.white[0],
           r.curves.size() > 1 ? " (first frame)" : "");
    return;
  }
  // A base at the top of the scale has a density of 0, not -0.
  const double d[3] = {std::max(0.0, r.base_density[0]), std::max(0.0, r.base_density[1]),
                       std::max(0.0, r.base_density[2])};
  const char* clipped =
      r.base_clipped ? ", at the top of the scale: the negative's clearest parts (deepest shadows) are clipped" : "";
  if (film == DevelopFilm::kBwNegative)
    Notice("%s developed as a black-and-white negative: film base of density %.2f, found %s%s", what, d[0],
           Where(plan, r), clipped);
  else
    Notice("%s developed as a colour negative: film base of density %.2f %.2f %.2f (red, green, blue), found %s%s",
           what, d[0], d[1], d[2], Where(plan, r), clipped);
}

// Each said once per run: every later picture has the same cause.
void HintCalibration(DevelopFilm film) {
  static std::atomic<bool> negative_said{false}, slide_said{false};
  if (!NoticesShown()) return;
  if (film == DevelopFilm::kColourNegative && !g.neg_mode && !negative_said.exchange(true))
    Notice("the calibration in use is not a negative tuning, so a colour negative's colours suffer (its blue "
           "is read with little light, and noisy): run 'tuneg' with the negatives in the holder first");
  if (film == DevelopFilm::kSlide && g.neg_mode && !slide_said.exchange(true))
    Notice("the calibration in use is a negative tuning, made for the orange mask of colour negatives, so a "
           "slide's colours suffer: run 'tune' first");
}

// The scan buffer as a picture view; false when there is none to develop.
bool ScanView(PictureView* view) {
  const ScanRecord& r = g.scan_record;
  const int bytes = (r.bits_per_sample + 7) / 8;
  if (!scan_buffer || !r.buffer || (bytes != 1 && bytes != 2) || r.samples_per_pixel != 3 ||
      uint64_t{r.num_scanlines} * r.bytes_per_scanline > r.buffer_bytes)
    return false;
  *view = PictureView{scan_buffer, r.num_scanlines, r.bytes_per_scanline, bytes, g.first_sample / 3};
  return view->pixels() > 0 && view->lines > 0;
}

// Brings the colours into register in place: the whole lines a read that
// wrote a raw file left to the writer (a grey picture mixes the colours of
// a pixel, so they must lie together first), and the fraction of a line
// that no read moves.
void Register(PictureView* view, bool mixes) {
  ScanRecord& r = g.scan_record;
  const int whole = LineShift(r.lpi);
  int applied = r.line_shift != 0 ? whole : 0;
  if (mixes && applied == 0 && whole > 0 && view->lines > 2u * whole) {
    if (ShiftColourRows(*view, ColourRowShiftOf(r.lpi, 0, r.reverse != 0)) == 0) {
      r.num_scanlines -= 2 * whole;
      r.line_shift = static_cast<uint8_t>(whole);
      view->lines = r.num_scanlines;
      applied = whole;
    }
  }
  // Only where the read moved what it could: a frame whose shift is left
  // to the writer keeps its whole lines, and has no fraction.
  if (applied == whole) ShiftColourRows(*view, ColourRowShiftOf(r.lpi, whole, r.reverse != 0));
}

}  // namespace

namespace {

// Registers the picture in the scan buffer for developing and plans it, as
// kind says; false when there is no picture.
bool PlanScan(DevelopFilm film, ScanKind kind, bool one_channel, PictureView* view, Plan* plan) {
  if (!ScanView(view)) return false;
  Register(view, one_channel);
  if (film == DevelopFilm::kNone) return true;
  HintCalibration(film);
  *plan = kind == ScanKind::kThumbnail ? ThumbnailPlan(*view, g.film_status.film_holder) : FramePlan(*view);
  plan->develop.film = film;
  if (g.neg_mode) {
    plan->develop.tuned_base = true;
    TunedBase(g.first_sample / 3, kind == ScanKind::kThumbnail ? 160 : static_cast<int>(view->pixels()),
              plan->develop.tuned_base_sample);
  }
  return true;
}

void NoFrameToDevelop() { FailureNotice("the picture holds no frame to develop: it is written as scanned"); }

}  // namespace

PictureEncoding DevelopScan(DevelopFilm film, ScanKind kind, bool grey) {
  if (film == DevelopFilm::kNone && !grey) return PictureEncoding::kLinearRgb;
  const bool one_channel = grey || film == DevelopFilm::kBwNegative;
  PictureView view;
  Plan plan;
  if (!PlanScan(film, kind, one_channel, &view, &plan)) return PictureEncoding::kLinearRgb;
  if (film == DevelopFilm::kNone) {
    GreyInPlace(view, false);
    return PictureEncoding::kGreyLinear;
  }
  DevelopReport report;
  if (DevelopPicture(view, plan.develop, &report) != 0) {
    NoFrameToDevelop();
    return PictureEncoding::kLinearRgb;
  }
  Report(film, plan, report, kind);
  if (film == DevelopFilm::kBwNegative) return PictureEncoding::kGreySrgb;
  if (!grey) return PictureEncoding::kSrgb;
  GreyInPlace(view, true);
  return PictureEncoding::kGreySrgb;
}

MeasuredDevelop MeasureFrameDevelop(DevelopFilm film) {
  MeasuredDevelop m;
  m.film = film;
  if (film == DevelopFilm::kNone) return m;
  PictureView view;
  Plan plan;
  if (!PlanScan(film, ScanKind::kFrame, film == DevelopFilm::kBwNegative, &view, &plan)) return m;
  if (MeasureDevelopment(view, plan.develop, &m.report) != 0) {
    NoFrameToDevelop();
    return m;
  }
  Report(film, plan, m.report, ScanKind::kFrame);
  m.measured = true;
  return m;
}

PictureEncoding DevelopMeasuredFrame(const MeasuredDevelop& m, bool grey) {
  PictureView view;
  if (!m.measured || !ScanView(&view)) return PictureEncoding::kLinearRgb;
  // The frame is the whole picture, cut or not.
  ApplyDevelopment(view, m.film, {FilmFrame{PictureBox{}, 0, view.lines}}, m.report);
  if (m.film == DevelopFilm::kBwNegative) return PictureEncoding::kGreySrgb;
  if (!grey) return PictureEncoding::kSrgb;
  GreyInPlace(view, true);
  return PictureEncoding::kGreySrgb;
}

namespace {

constexpr int kThumbnailPixels = 160;

}  // namespace

ThumbnailCorrection::ThumbnailCorrection(DevelopFilm film) {
  first_ = g.first_sample;
  const int cells_per_pixel = static_cast<int>(kThumbnailCellsPerPixel);
  if (film == DevelopFilm::kNone || first_ < 0 ||
      first_ + 3 * kThumbnailPixels * cells_per_pixel > kPixelCalEntries)
    return;
  active_ = true;
  PixelCal mean[3 * kThumbnailPixels];
  for (int i = 0; i < kThumbnailPixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      int64_t offset = 0, multiplier = 0;
      for (int j = 0; j < cells_per_pixel; ++j) {
        const PixelCal& p = g.pixel_cal[first_ + 3 * (cells_per_pixel * i + j) + c];
        offset += p.offset;
        multiplier += p.multiplier;
      }
      mean[3 * i + c].offset = static_cast<int32_t>(offset / cells_per_pixel);
      mean[3 * i + c].multiplier = static_cast<int32_t>((multiplier + cells_per_pixel / 2) / cells_per_pixel);
    }
  }
  // Made whole before any entry is replaced: the means read the cells'
  // own corrections, some of which the pixels' entries stand on.
  for (int k = 0; k < 3 * kThumbnailPixels; ++k) {
    saved_[0][k] = g.pixel_cal[first_ + k].offset;
    saved_[1][k] = g.pixel_cal[first_ + k].multiplier;
    g.pixel_cal[first_ + k] = mean[k];
  }
}

ThumbnailCorrection::~ThumbnailCorrection() {
  if (!active_) return;
  for (int k = 0; k < 3 * kThumbnailPixels; ++k) {
    g.pixel_cal[first_ + k].offset = saved_[0][k];
    g.pixel_cal[first_ + k].multiplier = saved_[1][k];
  }
}

void NoteDevelopOutputs(DevelopFilm film, bool converter) {
  if (film == DevelopFilm::kNone || !NoticesShown()) return;
  static std::atomic<bool> export_said{false}, invert_said{false};
  if (converter && !export_said.exchange(true))
    Notice("develop %s: with export the converter makes the picture from the raw file, as scanned",
           DevelopFilmWord(film));
  if (!converter && g.out_table == kOutTable8i && !invert_said.exchange(true))
    Notice("out8i inverts as it writes, but a developed picture is a positive already: it is written "
           "with 8 bits as out8 would");
}

}  // namespace lumbra
