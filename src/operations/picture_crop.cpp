#include "operations/picture_crop.h"

#include <string>

#include "acquisition/scan_buffer.h"
#include "develop/image_area.h"
#include "develop/picture_view.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/notices.h"
#include "output/infrared_picture.h"

namespace lumbra {

namespace {

// Beyond each edge found, this much surround stays: 8 pixels, 0.05 mm.
constexpr uint32_t kMargin = 8;

}  // namespace

PictureCut CropPicture(int frame, int holder) {
  ScanRecord& r = g.scan_record;
  PictureCut cut;
  if (!scan_buffer || r.samples_per_pixel != 3 ||
      uint64_t{r.num_scanlines} * r.bytes_per_scanline > r.buffer_bytes)
    return cut;
  const PictureView view{scan_buffer, r.num_scanlines, r.bytes_per_scanline,
                         r.bits_per_sample == 8 ? 1 : 2, g.first_sample / 3};
  const Surround surround = holder == kHolderPositive ? Surround::kDarker : Surround::kBrighter;
  const ImageArea area = FindImageArea(view, surround, kMargin);
  if (!area.any()) {
    Notice("crop: no edges of frame %d's image found against the %s: the picture is left uncut",
           frame, surround == Surround::kDarker ? "mount" : "film base");
    return cut;
  }
  const uint32_t lines = area.line1 - area.line0, pixels = area.pixel1 - area.pixel0;
  // The picture shows the buffer's lines as its columns, home at the left
  // (a forward read's last line, a reverse read's first); its rows are the
  // pixels, the last one at the top.
  const bool reverse = r.reverse != 0;
  const int all_lines = static_cast<int>(view.lines), all_pixels = static_cast<int>(view.pixels());
  cut.made = true;
  cut.x0 = reverse ? static_cast<int>(area.line0) : all_lines - static_cast<int>(area.line1);
  cut.x1 = cut.x0 + static_cast<int>(lines);
  cut.y0 = all_pixels - static_cast<int>(area.pixel1);
  cut.y1 = cut.y0 + static_cast<int>(pixels);
  r.bytes_per_scanline = CutToArea(view, area);
  r.num_scanlines = lines;
  // The buffer as a raw file gives it: the registered lines and the lines the
  // registration used up after them.
  r.buffer_bytes = (lines + 2u * r.line_shift) * r.bytes_per_scanline;
  r.bytes_read = r.buffer_bytes;
  const char* side[4] = {reverse ? "left" : "right", reverse ? "right" : "left", "bottom", "top"};
  std::string missing;
  for (int k = 0; k < 4; ++k)
    if (!area.edge[k]) missing += std::string(missing.empty() ? "" : ", ") + side[k];
  if (missing.empty())
    Notice("crop: frame %d cut to its image, %u x %u pixels", frame, lines, pixels);
  else
    Notice("crop: frame %d cut to %u x %u pixels; no edge found at the %s, left as it was", frame,
           lines, pixels, missing.c_str());
  return cut;
}

void CutInfrared(InfraredPass* infrared, const PictureCut& cut) {
  if (!cut.made) return;
  if (infrared->picture.written()) infrared->picture.Cut(cut.x0, cut.x1, cut.y0, cut.y1);
  CutHeldInfrared(cut.x0, cut.x1, cut.y0, cut.y1);
}

}  // namespace lumbra
