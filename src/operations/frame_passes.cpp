/*
 * Reads the further passes of a frame scan. The first pass's profile is taken once from the scan
 * buffer. For each further pass the carriage goes back to the read's position, a scan starts, and
 * AddPass registers that pass against the profile and folds it into the mean. The offsets found
 * are gathered into one notice at the end.
 */
#include "operations/frame_passes.h"

#include <cstdio>
#include <string>

#include "acquisition/scan_buffer.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/extra_pass.h"

namespace lumbra {

int ReadFurtherPasses(const FrameRead& read, int passes) {
  if (passes < 2) return 0;
  // A whole pixel is three samples, of one byte at 8 bits and two bytes otherwise; for example,
  // 12000 bytes per line divide by 6 into 2000 pixels.
  if (g.scan_record.bytes_per_scanline % (g.scan_record.bits_per_sample == 8 ? 3u : 6u) != 0) {
    // Lines of whole pixels only; a frame scan's always are.
    Notice("passes: lines of part pixels are not averaged; one pass kept");
    return 0;
  }
  // Taken before any further pass changes the buffer, so every pass is registered against the
  // first alone.
  const LineProfile reference = ReferenceProfile(g.scan_record, scan_buffer, g.first_sample);
  std::string offsets;
  for (int pass = 2; pass <= passes; ++pass) {
    char text[64];
    std::snprintf(text, sizeof text, "Reading pass %d of %d", pass, passes);
    ProgressText(text);
    // The percentages of each pass look alike; this tells them apart.
    Notice("pass %d of %d", pass, passes);
    MovePosition(kMoveHolder, kMoveTo, read.position);
    StartScan();
    LineOffset offset;
    if (AddPass(g.scan_record, scan_buffer, reference, g.in_bits, g.first_sample, pass, kPassWindowBytes,
                &offset) != 0 ||
        CheckAbort()) {
      // On failure the buffer is released, so a caller seeing -1 has no picture left to write.
      FreeScanBuffer(&g.scan_record);
      return -1;
    }
    if (offset.found)
      std::snprintf(text, sizeof text, " %+.2f", offset.lines);
    else
      std::snprintf(text, sizeof text, " (none found: 0)");
    offsets += text;
  }
  Notice("%d passes averaged; lines off the first:%s", passes, offsets.c_str());
  return 0;
}

}  // namespace lumbra
