// A film curve as tables, one per channel, from the sample the scanner
// measured to the finished picture's sample (sRGB-encoded), and their use in
// place on the picture: one look-up per sample, so that developing a frame
// costs about one pass over its bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "develop/film_curve.h"
#include "develop/picture_view.h"

namespace lumbra {

struct ChannelTables {
  int bytes_per_sample = 2;          // 2: 65536 entries of 16-bit samples; 1: 256 of 8-bit
  std::vector<uint16_t> table[3];
};

// The tables of curve for samples of bytes_per_sample bytes: the scene's
// light, sRGB-encoded, in the same number of bits.
void BuildTables(const FilmCurve& curve, int bytes_per_sample, ChannelTables* tables);

// Every picture sample of lines [line0, line1) through its channel's table.
// A frame's worth of lines is shared with a second thread, each on its own
// lines; both are done when the call returns.
void ApplyTables(const PictureView& view, uint32_t line0, uint32_t line1, const ChannelTables& tables);

// A one-channel picture: each pixel's three samples mixed with weights (see
// BwWeights) through table 0, into all three samples.
void ApplyMixedTable(const PictureView& view, uint32_t line0, uint32_t line1, const double weights[3],
                     const ChannelTables& tables);

}  // namespace lumbra
