// How a raw file ends, said alike by both of its writers (during the read,
// and after it from the buffer).
#pragma once

namespace lumbra {

// A raw file complete under name: "** Raw file NAME created".
void RawFileCreated(const char* name);

// A raw file whose writing failed. Its header still says unfinished (the
// writers complete it only after every byte is written); the person reads
// that it was not written, as for a picture, and why; it is removed unless
// partial raw files are kept. It counts as a failed write of a file.
void RawFileNotWritten(const char* name, int error);

// The raw file of a read that was stopped or broke off: kept, its header
// saying unfinished, as the format has it.
void RawFileLeftUnfinished(const char* name);

}  // namespace lumbra
