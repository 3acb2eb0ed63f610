// The three colour rows of the sensor lie a little apart along the film, so
// that the colours of a picture line were read at slightly different places:
// 8 lines apart at 4000 lines per inch, which the read undoes by moving whole
// lines, but 0.32 of a line at the thumbnail's 160, which it cannot. Left as
// they are, edges across the scan direction get red and cyan fringes. This
// stage moves each colour by its own fraction of a line, in place.
#pragma once

#include "develop/picture_view.h"

namespace lumbra {

// How far, in lines along the film, colour c of each line is to be taken
// from further on: the colour of line y becomes what it read at y +
// shift[c], on a straight line between the two lines around it (lines past
// the last repeat it). A straight line rather than a cubic, which would ring
// at the film's sharp edges, and at a thumbnail's 160 lines per inch nearly
// every edge is sharp. Every shift is 0 or more.
struct ColourRowShift {
  double shift[3] = {0, 0, 0};
};

// The shifts that bring the colours of a scan at lpi into register, beyond
// the whole lines (whole) the read or the writer move: the rows lie 8/4000
// inch apart, read red first in a forward scan and blue first in a reverse
// one (reverse true), as the read's own registration has it.
ColourRowShift ColourRowShiftOf(int lpi, int whole, bool reverse);

// Whether any colour moves at all.
bool AnyShift(const ColourRowShift& s);

// Moves the colours of view's lines, in place. -1 when the memory for two
// lines could not be had (the picture is then as it was), else 0.
int ShiftColourRows(const PictureView& view, const ColourRowShift& s);

}  // namespace lumbra
