// The steps a frame scan adds for the cleaner scans (passes, ir, clean), in
// the order it takes them: the infrared pass before the colour read, the
// further passes and the cleaning after it, and the infrared picture's name
// once the files of the scan are made. Without those settings every step
// does nothing, so the frame scan is as it always was.
#pragma once

#include "operations/frame_read.h"
#include "operations/infrared_pass.h"
#include "output/output_choice.h"

namespace lumbra {

// The infrared pass, when the settings want one; its picture goes beside
// the file named from pattern, or from raw_pattern when only a raw file is
// made. 0, or -1 when the operation ends here.
int CleanerBeforeRead(const FrameRead& read, const FrameOutputs& outputs, const char* pattern,
                      const char* raw_pattern, InfraredPass* infrared);

// Whether the colour picture changes after its read, so that a raw file is
// written from the buffer afterwards rather than during the read.
bool PictureChangesAfterRead();

// The further passes and the cleaning, on the first pass in the scan buffer.
// 0, or -1 when the operation ends here (the buffer released).
int CleanerAfterRead(const FrameRead& read, const InfraredPass& infrared);

// Gives the infrared picture the name of the file that holds the colour
// picture: the TIFF made here (tiff), else the raw file (raw), else the
// name the pattern gives next.
void NameInfraredPicture(InfraredPass* infrared, const char* tiff, const char* raw, const char* pattern);

}  // namespace lumbra
