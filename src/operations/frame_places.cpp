/*
 * Finds where each frame of the holder lies in a thumbnail held in the scan buffer, and keeps
 * those places. LookForFrames reads and searches a thumbnail only when the kept places are not
 * this holder's full set. FrameScanPosition prefers a kept place over the nominal one only with
 * find on and places kept for the same holder.
 */
#include "operations/frame_places.h"

#include <algorithm>
#include <cmath>

#include "acquisition/scan_buffer.h"
#include "develop/frame_finding.h"
#include "develop/picture_view.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/frames.h"
#include "operations/thumbnail_read.h"

namespace lumbra {

namespace {

// 320 carriage units per inch, expressed per millimetre (about 12.6).
constexpr double kUnitsPerMm = 320 / 25.4;
// The farthest the holder's carriage goes (a MOVE POSITION beyond it is
// refused): a frame found near the far end is scanned at most there.
constexpr int kHolderTravel = 3100;

// The thumbnail's line (centre of line k at k) of a carriage position, and
// back.
double ThumbnailLine(double units) {
  return (units - kThumbnailOrigin) / kThumbnailUnitsPerLine - 0.5;
}
double ThumbnailUnits(double line) {
  return kThumbnailOrigin + (line + 0.5) * kThumbnailUnitsPerLine;
}

// The centre of a frame's picture lies half a window before the position
// its window ends at.
double NominalCentre(int holder, int frame_index) {
  return FramePosition(holder, frame_index) - kFrameWindowUnits / 2.0;
}

}  // namespace

void FindFramePlacesInScan(int holder) {
  const int count = std::min(FrameCount(holder), kMostFrames);
  if (count == 0 || !scan_buffer) return;
  const PictureView view{scan_buffer, g.scan_record.num_scanlines, g.scan_record.bytes_per_scanline,
                         g.scan_record.bits_per_sample == 8 ? 1 : 2, g.first_sample / 3};
  // A negative frame is sought against a brighter film base, a slide against a darker mount; the
  // search is given thumbnail lines per millimetre.
  const Surround surround = holder == kHolderNegative ? Surround::kBrighter : Surround::kDarker;
  const FrameSearch search = FilmFrameSearch(surround, kUnitsPerMm / kThumbnailUnitsPerLine);
  double nominal[kMostFrames];
  FoundFrame found[kMostFrames];
  for (int i = 0; i < count; ++i) nominal[i] = ThumbnailLine(NominalCentre(holder, i));
  FindFrames(view, search, nominal, count, found);

  FramePlaces places;
  places.holder = holder;
  places.count = count;
  for (int i = 0; i < count; ++i) {
    const int frame = i + 1;
    places.position[i] = FramePosition(holder, i);
    // With no edge found, the frame keeps its nominal position and stays unmarked as found.
    if (found[i].edges == 0) {
      Notice("find: frame %d not found in the thumbnail (blank, or no edge against the %s): "
             "scanned at its nominal place", frame, holder == kHolderNegative ? "film base" : "mount");
      continue;
    }
    const double centre = ThumbnailUnits(found[i].centre);
    // The found centre becomes a window end by adding half a window (236 units). The clamp keeps
    // the window's start at or past 0 and its end within the carriage's travel.
    const int position = static_cast<int>(std::lround(centre + kFrameWindowUnits / 2.0));
    places.position[i] = std::clamp(position, kFrameWindowUnits, kHolderTravel);
    places.found[i] = true;
    // In millimetres; positive is further from home than nominal, and under 0.05 mm counts as the
    // nominal place.
    const double off = (centre - NominalCentre(holder, i)) / kUnitsPerMm;
    const char* how = found[i].edges == 2 ? "" : " (by one edge and a frame's length)";
    if (std::abs(off) < 0.05)
      Notice("find: frame %d is at its nominal place%s", frame, how);
    else
      Notice("find: frame %d is %.2f mm %s its nominal place%s", frame, std::abs(off),
             off > 0 ? "further out than" : "nearer home than", how);
  }
  KeepFramePlaces(places);
}

int LookForFrames(int holder) {
  if (!HolderScan().find) return 0;
  const FramePlaces& known = KnownFramePlaces();
  // A full set for this holder is already kept, so no thumbnail is read.
  if (known.holder == holder && known.count == FrameCount(holder)) return 0;
  ProgressText("Finding frames");
  const int read = ReadThumbnail(holder);
  if (read != 0) return -1;
  FindFramePlacesInScan(holder);
  return 0;
}

int FrameScanPosition(int holder, int frame_index) {
  const int nominal = FramePosition(holder, frame_index);
  if (nominal < 0 || !HolderScan().find) return nominal;
  const FramePlaces& known = KnownFramePlaces();
  // Places kept for another holder, or too few of them, fall back to the nominal place.
  if (known.holder != holder || frame_index >= known.count) return nominal;
  return known.position[frame_index];
}

}  // namespace lumbra
