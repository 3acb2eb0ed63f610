// The picture a started scan delivers, made of the scan buffer (or the held
// infrared picture) as its plan says: cut to the geometry, reduced to the
// resolution, as colour or grey, 16 bits or 8 through an output table. The
// plan's parameters were promised to the frontend before the scan: a
// picture that does not match them is an I/O error, never other bytes.
#include <algorithm>
#include <cmath>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"
#include "output/infrared_picture.h"
#include "output/scan_picture.h"
#include "sane/backend.h"

namespace lumbra::sane {

namespace {

// The crop at a reduced resolution, kept within the reduced picture.
Crop ReducedCrop(const Plan& plan, int width, int height) {
  const double f = ReductionFactor(plan.dpi);
  const int w = std::max(1, static_cast<int>(std::ceil(width / f - 1e-9)));
  const int h = std::max(1, static_cast<int>(std::ceil(height / f - 1e-9)));
  Crop c = plan.crop;
  c.x0 = std::clamp(c.x0, 0, w - 1);
  c.x1 = std::clamp(c.x1, c.x0 + 1, w);
  c.y0 = std::clamp(c.y0, 0, h - 1);
  c.y1 = std::clamp(c.y1, c.y0 + 1, h);
  return c;
}

bool AsPromised(const Plan& plan, const Crop& c) {
  return c.Width() == plan.parameters.pixels_per_line && c.Height() == plan.parameters.lines;
}

// The table of 8-bit output from 16-bit samples: out8, or out8i inverted
// (the TIFF writer's rule).
const uint8_t* EightBitTable(bool invert) {
  g.out_table = invert ? kOutTable8i : kOutTable8;
  const uint8_t* table = OutTable();
  g.out_table = kOutTableNone;
  return table;
}

StreamShape Shape(const Plan& plan, const Crop& crop, bool sixteen_bit_source) {
  StreamShape s;
  s.factor = plan.preview ? 1 : ReductionFactor(plan.dpi);
  s.crop = crop;
  s.channels = plan.channels;
  s.table = plan.eight && sixteen_bit_source ? EightBitTable(plan.invert) : nullptr;
  return s;
}

SANE_Status Grey(PictureStream& stream, const Plan& plan, int channels) {
  const GreyPicture& ir = HeldInfrared();
  if (!ir.samples) return SANE_STATUS_IO_ERROR;
  const Crop crop = ReducedCrop(plan, ir.width, ir.height);
  if (!AsPromised(plan, crop)) return SANE_STATUS_IO_ERROR;
  Plan grey = plan;
  grey.channels = channels;
  grey.invert = false;  // infrared is no negative
  StreamShape shape = Shape(grey, crop, true);
  return stream.BeginGrey(ir.samples.get(), ir.width, ir.height, shape) ? SANE_STATUS_GOOD
                                                                         : SANE_STATUS_NO_MEM;
}

}  // namespace

SANE_Status DeliverPicture(PictureStream& stream, const Plan& plan) {
  if (plan.infrared) return Grey(stream, plan, 1);
  const ScanPicture picture = PictureOfScan(g.scan_record, scan_buffer, g.first_sample, nullptr);
  if (!PictureHasPixels(picture)) return SANE_STATUS_IO_ERROR;
  const Crop crop =
      plan.preview || plan.dpi == kFrameDpi
          ? PictureCrop(plan.geometry, plan.preview, plan.holder, plan.frame_index,
                        picture.turn.rows, picture.height)
          : ReducedCrop(plan, picture.turn.rows, picture.height);
  if (crop.Width() <= 0 || !AsPromised(plan, crop)) return SANE_STATUS_IO_ERROR;
  const StreamShape shape = Shape(plan, crop, picture.turn.in_bytes == 2);
  return stream.Begin(picture.turn, picture.height, shape) ? SANE_STATUS_GOOD : SANE_STATUS_NO_MEM;
}

// In the colour picture's frame type, size and depth: a frontend prepares
// a batch for the frame type it was asked for, and one (xsane) crashes on
// a grey image in a colour batch. Mode Infrared gives the grey picture.
SANE_Status DeliverInfrared(PictureStream& stream, const Plan& plan) {
  return Grey(stream, plan, plan.channels);
}

}  // namespace lumbra::sane
