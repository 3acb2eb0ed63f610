// What the search for the scanner looked at, for a person when it found
// none: each carrier adds a line as it searches (where it looked, what it
// found there, why a device it found could not be used). Kept only while
// notices are shown, so a host pays nothing for it.
#pragma once

namespace lumbra {

// Forgets the lines of an earlier search.
void SearchReset();
// One line of the report; a line that is already there is not repeated (the
// SCSI search passes the same adapters several times).
void SearchNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A device file of the scanner that this process may not open.
void SearchDenied(const char* path);
// Notices that no scanner was found, the lines, and for a refused device
// file how to get the right to open it.
void NoticeSearch();

}  // namespace lumbra
