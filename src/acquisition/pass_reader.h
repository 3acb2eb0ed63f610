// Reading a further pass of a frame through a window of a few hundred
// lines instead of a whole scan buffer: each piece is corrected as the
// first pass was (without registering the colours, which the caller does
// with its own offsets) and handed over, and the lines the caller has done
// with make room for the next. The READs go out one after another from the
// calling thread; the work on a piece is small beside its transfer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbra {

struct LineWindow {
  const uint8_t* data = nullptr;  // scan line `first` of the pass
  uint32_t first = 0, count = 0;  // lines in the window
  uint32_t total = 0;             // lines of the pass
  uint32_t capacity = 0;          // lines the window can hold
  uint32_t line_bytes = 0;
};

// Called after each piece: returns the first line still needed (lines
// before it may leave the window). The call in which first + count reaches
// total is the last: the sink is then done with every line.
using LineWindowSink = uint32_t (*)(void* context, const LineWindow& window);

// Reads the scan the caller has started, which must have lines lines of
// line_bytes bytes: bits 8, 14 or 16 as delivered, calibrate as ReadScan.
// The window holds at most window_bytes (but always a few lines). 0 when the
// whole pass was read; otherwise -1, the scan cancelled: after an abort, or
// on a fatal error (a failed READ, another geometry, no memory, a sink that
// keeps every line of a full window), which is reported as ReadScan reports
// it.
int ReadPassWindowed(uint32_t lines, uint32_t line_bytes, int bits, int calibrate,
                     size_t window_bytes, LineWindowSink sink, void* context);

}  // namespace lumbra
