// The informational options --help, -h and --version: answered before the
// begin of job, so that they work with no scanner attached.
#pragma once

namespace lumbra {

// The usage text that --help and -h print.
const char* HelpText();

// The version line that --version prints.
const char* VersionText();

// When arg is one of the informational options, prints its text on standard
// output and returns the exit code (0, or 1 when the text could not be
// written); otherwise returns -1 and prints nothing.
int InfoOption(const char* arg);

}  // namespace lumbra
