// What an operation ended early tells the person: which operation stopped,
// at what stage, and what became of its files. The operation's progress
// (its title and stage texts, its percentages) says where it is; its
// writers say what they made, kept or removed; the report is made at the
// operation's end when an abort (Esc, a stop signal, the host's request) or
// a broken read ended it. Like every notice it reaches only the program's
// standard error: a host sees exactly the messages it always saw.
#pragma once

namespace lumbra {

// For the progress reports: an operation begins (its title), reaches a stage
// (the stage text as the progress shows it), reaches a percentage, ends.
void StopReportBegin(const char* operation);
void StopReportStage(const char* progress_text);
void StopReportPercent(int percent);
void StopReportEnd();

// For the writers: what became of a file of the operation, e.g.
// "-Raw0000.dat kept, marked unfinished" or "-Scan000.tif not written".
void StopReportFile(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many reports were made: the command loop says itself what stopped
// when a word was ended without one.
unsigned StopReports();
// What stopped the operation, for such a report: "Esc", "signal
// Interrupt", "the scanner breaking off the read" or "an abort request".
const char* StopCause();

}  // namespace lumbra
