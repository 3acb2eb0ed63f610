// Where dust, hairs and scratches lie, seen in the infrared pass. Colour
// film's dyes let infrared through, dust does not: in the infrared picture
// (the mean of the three colour rows) defects are dark spots on an even
// field. Its own flat field is a grey closing, which fills every dark spot
// narrower than about kClosingRadius x 2 pixels and keeps larger dark areas
// (a slide's mount, the film's edge) with their edges as they are; a pixel
// is a defect where the picture falls well below that field, and only
// where the field lets enough light through to tell.
#pragma once
#include <cstdint>

#include "develop/bit_mask.h"
#include "develop/picture_view.h"

namespace lumbra {

// The half-width of the closing: specks up to 300 um (47 pixels at 4000
// dpi) and clumps somewhat larger are filled.
constexpr int kClosingRadius = 32;

struct DefectCount {
  uint64_t pixels = 0;   // picture pixels looked at
  uint64_t dark = 0;     // where the infrared reads below half the clear level
  uint64_t defects = 0;  // defect pixels found
};

// The defects of the infrared pass in view into core (lines x view pixels,
// reset here), with the counts. clear_level: what the clear opening of the
// holder reads in the infrared, 16-bit scale. -1 when memory for the work
// could not be had. rim, when given, receives the pixels that are darker
// than the field by a little (a defect's core and its soft rim): a mask grown
// around the core keeps to them.
int FindDefects(const PictureView& view, int clear_level, BitMask* core, DefectCount* count,
                BitMask* rim = nullptr);

// Whether the infrared picture is dark over most of the frame, as the
// silver image of black-and-white film makes it: its defects cannot be told
// from the picture.
bool MostlyDark(const DefectCount& count);

// The grey closing of an image of rows x width samples with a square of
// 2 x radius + 1 (clipped at the image's edges), in place.
void GreyClosing(uint16_t* image, int width, int rows, int radius);

}  // namespace lumbra
