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

void Report(DevelopFilm film, const Plan& plan, const DevelopReport& r, ScanKind kind) {
  if (!NoticesShown()) return;
  const char* what = kind == ScanKind::kThumbnail ? "thumbnail" : "frame";
  if (film == DevelopFilm::kSlide) {
    const FilmCurve& c = r.curves.front();
    Notice("%s developed as a slide: black at %.0f and white at %.0f of 65535%s", what, c.black[0], c.white[0],
           r.curves.size() > 1 ? " (first frame)" : "");
    return;
  }
  const double* d = r.base_density;
  if (film == DevelopFilm::kBwNegative)
    Notice("%s developed as a black-and-white negative: film base of density %.2f, found %s", what, d[0],
           Where(plan, r));
  else
    Notice("%s developed as a colour negative: film base of density %.2f %.2f %.2f (red, green, blue), found %s",
           what, d[0], d[1], d[2], Where(plan, r));
}

// Said once per run: every later picture has the same cause.
void HintCalibration(DevelopFilm film) {
  static std::atomic<bool> given{false};
  if (!NoticesShown()) return;
  if (film == DevelopFilm::kColourNegative && !g.neg_mode && !given.exchange(true))
    Notice("the calibration in use is not a negative tuning, so a colour negative's colours suffer (its blue "
           "is read with little light, and noisy): run 'tuneg' with the negatives in the holder first");
  if (film == DevelopFilm::kSlide && g.neg_mode && !given.exchange(true))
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

PictureEncoding DevelopScan(DevelopFilm film, ScanKind kind, bool grey) {
  if (film == DevelopFilm::kNone && !grey) return PictureEncoding::kLinearRgb;
  PictureView view;
  if (!ScanView(&view)) return PictureEncoding::kLinearRgb;
  const bool one_channel = grey || film == DevelopFilm::kBwNegative;
  Register(&view, one_channel);
  if (film == DevelopFilm::kNone) {
    GreyInPlace(view, false);
    return PictureEncoding::kGreyLinear;
  }
  HintCalibration(film);
  Plan plan = kind == ScanKind::kThumbnail ? ThumbnailPlan(view, g.film_status.film_holder) : FramePlan(view);
  plan.develop.film = film;
  // The negative tuning brings the film base to 64000 in every channel.
  if (g.neg_mode) {
    plan.develop.tuned_base = true;
    std::fill(plan.develop.tuned_base_sample, plan.develop.tuned_base_sample + 3, 64000.0);
  }
  DevelopReport report;
  if (DevelopPicture(view, plan.develop, &report) != 0) {
    FailureNotice("the picture holds no frame to develop: it is written as scanned");
    return PictureEncoding::kLinearRgb;
  }
  Report(film, plan, report, kind);
  if (film == DevelopFilm::kBwNegative) return PictureEncoding::kGreySrgb;
  if (!grey) return PictureEncoding::kSrgb;
  GreyInPlace(view, true);
  return PictureEncoding::kGreySrgb;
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
