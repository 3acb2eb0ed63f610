// What a picture says about itself beyond its samples: its resolution per
// inch, the ICC profile of its encoding, the scanner (Make, Model), the
// program (Software), when it was made (DateTime) and a description, in the
// TIFF tags editors show and once more as XMP, which they read too.
#pragma once
#include <tiffio.h>

#include <ctime>
#include <string>

#include "output/icc_profiles.h"

namespace lumbra {

struct PictureTags {
  double x_resolution = 4000;  // pixels per inch across the picture
  double y_resolution = 4000;  // and down it
  PictureEncoding encoding = PictureEncoding::kLinearRgb;
  std::string description;     // none when empty
};

// Sets those tags on a TIFF being written. Make and Model come from the
// scanner's INQUIRY answer when the begin of job had one. The time is now
// (local), or the moment SOURCE_DATE_EPOCH names (UTC), so that a run can be
// repeated to the byte.
void TiffSetPictureTags(TIFF* tiff, const PictureTags& tags);

// "YYYY:MM:DD HH:MM:SS", as TIFF's DateTime; and the same moment in ISO 8601
// with the offset from UTC (utc: the moment is UTC), as XMP's dates.
std::string TiffDateTime(const std::tm& moment);
std::string XmpDateTime(const std::tm& moment, bool utc);

// The XMP packet of the tags, made at the XMP date when.
std::string XmpPacket(const PictureTags& tags, const std::string& when);

}  // namespace lumbra
