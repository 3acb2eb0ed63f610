// Dust on the film (VSCAN_DUST): round specks and long, thin, possibly bent
// hairs lying on each frame's picture, in picture coordinates (film.h: px
// along the film, py across it, 1/4000 inch). Dust moves with the film, so
// every scan of a frame (forward or reverse, frame scan or thumbnail, either
// lamp) sees it in the same place; it multiplies the film's transmission in
// every band alike. Sizes and transmissions: physics.h, "Dust".
//
// The truth for tests: MakeFrameDust with the device's seed, the frame and the
// count gives the dust a device with those settings puts on the frame, and
// DustTransmissionAt / RenderDust say which picture positions it covers.
#pragma once
#include <cstdint>
#include <vector>

namespace vscan {

struct DustPoint {
  double px, py;
};

struct DustSpeck {
  bool hair = false;
  float transmission = 0;       // of the light that meets it
  double radius = 0;            // a speck's radius, half a hair's width (cells)
  std::vector<DustPoint> path;  // a speck's centre; the points along a hair
  double px0 = 0, px1 = 0;      // its extent along the film
};

struct FrameDust {
  std::vector<DustSpeck> specks;  // by px0
  double longest = 0;             // largest px1 - px0
};

// The dust of frame `frame` (0-based) for a device seed: `count` pieces,
// deterministic.
FrameDust MakeFrameDust(uint32_t seed, int frame, int count);

// The transmission of the dust at (px, py): 1 where there is none, else the
// product over the pieces that cover the point.
float DustTransmissionAt(const FrameDust& dust, double px, double py);

// The dust over a grid of picture positions: value (x, y) at
// (px0 + (x + 0.5) * step, py0 + (y + 0.5) * step), row by row (y outer),
// as DustTransmissionAt gives it.
void RenderDust(const FrameDust& dust, double px0, double py0, double step, int columns, int rows,
                std::vector<float>* out);

// A stretch [py0, py1] across the film at one px that one piece covers.
struct DustSpan {
  double py0, py1;
  float transmission;
};
using DustSpanSink = void (*)(void* context, const DustSpan& span);

// Calls sink once per stretch of each piece that crosses the film line at
// px (a bent hair may cross it more than once).
void DustAcross(const FrameDust& dust, double px, DustSpanSink sink, void* context);

}  // namespace vscan
