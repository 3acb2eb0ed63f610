#include "operations/dust_cleaning.h"

#include "acquisition/scan_buffer.h"
#include "develop/inpaint.h"
#include "develop/line_registration.h"
#include "develop/mask_registration.h"
#include "develop/picture_view.h"
#include "job/globals.h"
#include "messages/notices.h"
#include "messages/progress.h"

namespace lumbra {

namespace {

double Percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * part / whole : 0.0; }

// The mask at the offset, joined by its place at the side's line; false
// without memory.
bool Place(const BitMask& mask, const MaskOffset& offset, BitMask* out) {
  if (offset.side == 0) return mask.Moved(offset.lines, out);
  BitMask at, beside;
  return mask.Moved(offset.lines, &at) && mask.Moved(offset.lines + offset.side, &beside) &&
         at.Joined(beside, out);
}

}  // namespace

int CleanPicture(const InfraredPass& infrared, CleaningReport* report, BitMask* mask) {
  *report = CleaningReport{};
  if (!infrared.looked) {
    Notice("not cleaned: there is no infrared pass to find the dust in");
    return 0;
  }
  if (MostlyDark(infrared.count)) {
    Notice("not cleaned: the infrared picture is dark over %.0f %% of the frame, as the silver of "
           "black-and-white film makes it, and its dust cannot be told from the picture there",
           Percent(infrared.count.dark, infrared.count.pixels));
    return 0;
  }
  const PictureView picture{scan_buffer, g.scan_record.num_scanlines, g.scan_record.bytes_per_scanline,
                            g.scan_record.bits_per_sample == 8 ? 1 : 2, g.first_sample / 3};
  report->pixels = uint64_t{picture.lines} * picture.pixels();
  if (!scan_buffer || infrared.defects.lines() != picture.lines ||
      infrared.defects.pixels() != picture.pixels()) {
    Notice("not cleaned: the infrared pass and the picture differ in size");
    return 0;
  }
  ProgressText("Cleaning");
  MaskOffset offset;
  // Placed at the offset and the next best one beside it, which a fraction
  // of a line between them takes; the core grown by the margin, but only
  // into its rim: a pixel the infrared shows clean stays as it is.
  BitMask placed, grown, rim, beyond, kept;
  if (FindMaskOffset(infrared.defects, picture, kMaxLineOffset, &offset) != 0 ||
      !Place(infrared.defects, offset, &placed) || !placed.Grown(kDefectMargin, &grown) ||
      !Place(infrared.rim, offset, &rim) || !grown.Minus(rim, &beyond) || !grown.Minus(beyond, &kept)) {
    FailureNotice("not enough memory to clean the picture: it is left as read");
    return -1;
  }
  report->offset = offset.lines;
  report->filled = Inpaint(picture, kept);
  report->cleaned = true;
  Notice("cleaned: %llu pixels filled (%.3f %% of the picture), the infrared pass %d lines off",
         static_cast<unsigned long long>(report->filled), Percent(report->filled, report->pixels),
         offset.lines);
  if (mask) *mask = std::move(kept);
  return 0;
}

}  // namespace lumbra
