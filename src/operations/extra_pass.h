// A further pass over the frame whose first pass the scan buffer holds,
// registered to it along the film and folded into the mean of the passes.
#pragma once
#include <cstddef>

#include "develop/line_registration.h"
#include "job/scan_record.h"

namespace lumbra {

// What the window of a further pass may take: with the profiles and the
// mask of a cleaning well inside the 32 MiB a frame scan may use beside its
// buffer. The offset is found on the first lines the window holds (some
// 1000 of a frame's 5904 at 16 bits; the frame's border lies among them).
constexpr size_t kPassWindowBytes = 24u << 20;

// The profile of the registered picture in the scan buffer, on the scan
// lines of its green row (record as ReadScan left it, with line_shift).
LineProfile ReferenceProfile(const ScanRecord& record, const uint8_t* buffer, int first_sample);

// Reads the scan the caller has started (a pass like the first: the same
// window, position and direction) through a window of window_bytes, finds
// its offset against reference, and folds it into the mean in the buffer as
// pass number pass_number (2 for the second). bits as the first pass was
// read. The ReadPassWindowed results; offset receives the offset used.
int AddPass(const ScanRecord& record, uint8_t* buffer, const LineProfile& reference, int bits,
            int first_sample, int pass_number, size_t window_bytes, LineOffset* offset);

}  // namespace lumbra
