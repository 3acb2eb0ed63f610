// Runs of identical sense lines while the scanner is polled.
//
// A poll that asks the scanner again and again until it is ready gets the
// same refusal every time, and a line for each try buries everything else
// (hundreds of thousands of lines while a scanner starts up). While a poll
// runs, a sense line identical to the one before it is counted instead of
// printed, and the count comes as one line ("sense repeated N times", N being
// the lines left out) where the run ends: at a different sense line, at an
// exchange that reports no sense, at any other line of a carrier, and when
// the poll ends. Outside a poll every sense line is printed as it comes.
//
// Folding is the program's choice: a host that embeds the library gets every
// line as it always did, unless it asks for the folding too.
#pragma once

namespace lumbra {

// Turns the folding on for the polls that follow (off by default).
void FoldSenseRepeats(bool on);

void BeginSensePoll();
// Ends the run the poll left (its count line is printed) and the folding.
void EndSensePoll();

// Prints one sense line (with its line end) on standard output, or counts it
// while a poll runs and it repeats the line before it.
void PrintSenseLine(const char* line);

// The carriers call this for an exchange that reports no sense and before
// any other line they print: the run, if any, is over.
void EndSenseRun();

}  // namespace lumbra
