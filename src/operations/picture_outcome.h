// What the last frame scan or thumbnail did about its picture. The operations
// return only the abort state, and one that made nothing (a frame the holder
// lacks, say) leaves the previous scan in the buffer; a host that takes the
// picture from the buffer instead of a file asks here whether it is new.
#pragma once

namespace lumbra {

enum class PictureOutcome {
  kNone,         // no picture operation has run, or one is running
  kMade,         // the read ended well: the scan buffer holds the new picture
  kNoHolder,     // the scanner reported no film holder
  kNoSuchFrame,  // the holder has no frame of that number
  kAborted,      // an abort (Esc, the host's request) ended it
  kFailed,       // a read or another step failed
};

PictureOutcome LastPictureOutcome();

// For the operations: forget the last outcome when one begins; note how the
// read of the picture ended (ReadScan's result); and at the end, when no
// read said anything, the reason from the film status the operation read
// and the abort flag.
void BeginPictureOutcome();
void NotePictureRead(int read_result);
void EndFrameOutcome(int frame_index);
void EndThumbnailOutcome();

}  // namespace lumbra
