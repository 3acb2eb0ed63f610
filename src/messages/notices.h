// What the program adds for a person beyond its specified messages: the
// reason of a failure, a hint, a word it does not know. Notices go to their
// own handle (the program sets standard error); a host that embeds the
// library never sets one, so it sees exactly the messages it always saw.
//
// The same place keeps the one fact the program's exit status needs beyond
// the abort: that an operation failed since the command input began.
#pragma once

namespace lumbra {

// Where notices go; -1 (the default) drops them.
void SetNoticeHandle(int handle);
// Formats one notice (a line end is added) and writes it; nothing without a
// notice handle.
void Notice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether notices reach anybody (so that costly reasons are only worked out
// when they are shown).
bool NoticesShown();

// An operation failed (no holder, no such frame, a failed read or write, an
// unknown word); the program exits with 2 when its input ran out after one.
void NoteFailure();
bool FailureNoted();
void ClearFailure();

// A failure with its notice: notes it, and notices the text.
void FailureNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A file that could not be opened, created, read or written:
// "cannot ACTION WHAT FULL-PATH: REASON", and the failure noted.
void FileFailure(const char* action, const char* what, const char* path, int error);
// A file whose bytes could not all be written (a full disk, a file too
// large): FileFailure("write", ...), and counted apart. The program reads
// no more words after one: what came next would meet the same disk.
void FileWriteFailure(const char* what, const char* path, int error);
// How many such failures there were since the process began.
unsigned FileWriteFailures();
// The system's text for an error number; a plain word for 0, when nothing
// told us why.
const char* ErrorText(int error);

}  // namespace lumbra
