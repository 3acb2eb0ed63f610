// Where the virtual holder's film picture (36 x 24 mm: 5669 x 3780 cells of
// 1/4000 inch) lands in the program's pictures, and what can be read off it:
// the means of a region, and the frame number the test charts draw.
#pragma once
#include <string>

#include "support/tiff_image.h"

namespace lumbra::test {

// A rectangle in fractions of the film picture.
struct Rect {
  double x0, y0, x1, y1;
};

// The film picture in output pixels.
struct Box {
  double x, y, width, height;
};

// A frame scan has one pixel per cell both ways: the picture starts 103
// columns into the 5888 and 110 rows below the top.
constexpr Box kFramePicture = {103, 110, 5669, 3780};

struct Means {
  double c[3];
  double Redness() const { return c[0] - (c[1] + c[2]) / 2; }
  double Brightness() const { return (c[0] + c[1] + c[2]) / 3; }
};

// Channel means over a rectangle of the film picture, at least one pixel.
Means Region(const TiffImage& image, const Box& box, const Rect& r);
// "(r g b)", for failure messages.
std::string Describe(const Means& m);

// The frame number a test chart shows, read by its seven segments; when the
// segments seen make no digit, their pattern negated.
int ReadDigit(const TiffImage& image, const Box& box);

}  // namespace lumbra::test
