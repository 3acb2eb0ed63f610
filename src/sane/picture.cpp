// The picture a started scan delivers, made of the scan buffer (or the held
// infrared picture) as its plan says: cut to the frame's image (crop),
// developed for the film type (and made grey for Gray), cut to the
// geometry, reduced to the resolution, 16 bits or 8 through an output
// table. The plan's parameters were promised to the frontend before the
// scan: a picture that does not match them is an I/O error, never other
// bytes. Only a picture cut to its image says its parameters after.
//
// A developed picture is developed at 4000 dpi, then reduced with its
// means taken in light (develop/area_reduce.h). Its black and white points
// and its film base are measured on the whole frame as the program
// measures them, so every resolution shows the colours of the program's
// developed frame; and the means are those of the finished positive's
// light, as a lower resolution should show it, for slides and negatives
// alike. Reducing the scan first and developing after would average a
// negative's transmission, which falls with a steep power of the scene's
// light (on the virtual scanner's photograph at 400 dpi: mean ΔE2000 0.41
// from the positive's light averaged, 7.7 at the 99th percentile, against
// 0 here); plain means of the developed codes darken fine contrasty detail
// (0.14, 2.8 at the 99th percentile, slides and negatives alike).
#include <algorithm>
#include <cmath>

#include "acquisition/scan_buffer.h"
#include "job/globals.h"
#include "operations/develop_scan.h"
#include "operations/picture_crop.h"
#include "output/infrared_picture.h"
#include "output/picture_encoding.h"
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

// The table of 8-bit output from 16-bit samples of a picture of that
// encoding: out8, or out8i inverted (the TIFF writer's rule); a developed
// picture, encoded already, only cut to 8 bits.
const uint8_t* OutputTable(bool invert, PictureEncoding encoding) {
  g.out_table = invert ? kOutTable8i : kOutTable8;
  const uint8_t* table = EightBitTable(encoding, OutTable());
  g.out_table = kOutTableNone;
  return table;
}

StreamShape Shape(const Plan& plan, const Crop& crop, bool sixteen_bit_source,
                  PictureEncoding encoding = PictureEncoding::kLinearRgb) {
  StreamShape s;
  s.factor = plan.preview ? 1 : ReductionFactor(plan.dpi);
  s.crop = crop;
  s.channels = plan.channels;
  s.table = plan.eight && sixteen_bit_source ? OutputTable(plan.invert, encoding) : nullptr;
  s.srgb = DevelopedEncoding(encoding);
  return s;
}

// The frame cut to its image, its infrared picture with it, as the
// program's crop cuts them; a frame to be developed is measured first, on
// the film around it that the cut takes away.
PictureEncoding CutAndDevelop(const Plan& plan) {
  const bool grey = plan.luminance;
  const MeasuredDevelop measured = MeasureFrameDevelop(plan.film);
  const PictureCut cut = CropPicture(plan.frame_index + 1, plan.holder);
  if (cut.made) CutHeldInfrared(cut.x0, cut.x1, cut.y0, cut.y1);
  if (plan.infrared) return PictureEncoding::kGreyLinear;
  if (plan.film == DevelopFilm::kNone || !measured.measured)
    return DevelopScan(DevelopFilm::kNone, ScanKind::kFrame, grey);
  return DevelopMeasuredFrame(measured, grey);
}

// The picture in the scan buffer as the plan wants it, on the job's
// thread: cut, developed, grey; the encoding the buffer then holds.
PictureEncoding MakePicture(const Plan& plan) {
  if (plan.cut) return CutAndDevelop(plan);
  if (plan.infrared) return PictureEncoding::kGreyLinear;
  return DevelopScan(plan.film, plan.preview ? ScanKind::kThumbnail : ScanKind::kFrame,
                     plan.luminance);
}

void Say(const Plan& plan, const Crop& crop, SANE_Parameters* made) {
  *made = plan.parameters;
  made->pixels_per_line = crop.Width();
  made->lines = crop.Height();
  made->bytes_per_line = crop.Width() * plan.channels * made->depth / 8;
}

SANE_Status Grey(PictureStream& stream, const Plan& plan, int channels, SANE_Parameters* made = nullptr,
                 Crop* made_crop = nullptr) {
  const GreyPicture& ir = HeldInfrared();
  if (!ir.samples) return SANE_STATUS_IO_ERROR;
  const Crop crop = ReducedCrop(plan, ir.width, ir.height);
  if (made) {
    Say(plan, crop, made);
    *made_crop = crop;
  }
  if (!(made && plan.cut) && !AsPromised(plan, crop)) return SANE_STATUS_IO_ERROR;
  Plan grey = plan;
  grey.channels = channels;
  grey.invert = false;  // infrared is no negative
  StreamShape shape = Shape(grey, crop, true);
  return stream.BeginGrey(ir.samples.get(), ir.width, ir.height, shape) ? SANE_STATUS_GOOD
                                                                         : SANE_STATUS_NO_MEM;
}

}  // namespace

SANE_Status DeliverPicture(PictureStream& stream, const Plan& plan, SANE_Parameters* made,
                           Crop* made_crop) {
  const PictureEncoding encoding = MakePicture(plan);
  if (plan.infrared) return Grey(stream, plan, 1, made, made_crop);
  const ScanPicture picture = PictureOfScan(g.scan_record, scan_buffer, g.first_sample, nullptr);
  if (!PictureHasPixels(picture)) return SANE_STATUS_IO_ERROR;
  // A preview shows the frame where it was found, with find on.
  const Crop crop =
      plan.preview || plan.dpi == kFrameDpi
          ? PictureCrop(plan.geometry, plan.preview, plan.holder, plan.frame_index,
                        picture.turn.rows, picture.height)
          : ReducedCrop(plan, picture.turn.rows, picture.height);
  if (crop.Width() <= 0) return SANE_STATUS_IO_ERROR;
  Say(plan, crop, made);
  *made_crop = crop;
  if (!plan.cut && !AsPromised(plan, crop)) return SANE_STATUS_IO_ERROR;
  const StreamShape shape = Shape(plan, crop, picture.turn.in_bytes == 2, encoding);
  return stream.Begin(picture.turn, picture.height, shape) ? SANE_STATUS_GOOD : SANE_STATUS_NO_MEM;
}

// In the colour picture's frame type, size and depth: a frontend prepares
// a batch for the frame type it was asked for, and one (xsane) crashes on
// a grey image in a colour batch. Mode Infrared gives the grey picture.
SANE_Status DeliverInfrared(PictureStream& stream, const Plan& plan) {
  return Grey(stream, plan, plan.channels);
}

}  // namespace lumbra::sane
