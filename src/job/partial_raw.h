// Whether a raw file whose writing failed (a full disk, say) is kept, marked
// unfinished, rather than removed: the words "partial" and "partial-". Off
// after the begin of job. A raw file that a stopped read leaves is always
// kept, marked unfinished: that is what it was always meant to be.
#pragma once

namespace lumbra {

bool KeepPartialRaw();
void SetKeepPartialRaw(bool keep);

}  // namespace lumbra
