// The transports' and the begin of job's own lines ("Using LibUSB for scanner
// access", the raw sense bytes, "ERROR: ..." when a carrier cannot be used).
// They go to the process's standard output through stdio, with "\n" line
// ends, so that a host that replaces the output handle does not receive
// them; the program and liblumbra's hosts rely on exactly that.
//
// A host whose standard output carries something else (a SANE frontend writes
// the picture there) points them elsewhere with a sink of its own.
#pragma once

namespace lumbra {

// Receives one piece of text (usually a whole line with its line end). It
// may be called from the scan reader's thread as well as the caller's.
using DiagnosticSink = void (*)(const char* text);

// Where the lines go from now on; null restores standard output.
void SetDiagnosticSink(DiagnosticSink sink);

// Writes text as it is to the sink.
void DiagnosticText(const char* text);
// Formats one piece (cut at 1 KiB) and writes it to the sink.
void DiagnosticLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Hands what stdio still holds to standard output, so that a host sees the
// lines before the call that made them returns; nothing for another sink.
void FlushDiagnostics();

}  // namespace lumbra
