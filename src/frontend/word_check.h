// The words of a run checked before any of them runs: a misspelt setting or
// a frame the words cannot mean ends the run before the scanner is opened,
// instead of after a scan nobody wanted.
#pragma once

namespace lumbra {

// Checks the command-line words and the words of the command files they
// name, in the order the command loop would take them. Each mistake is
// noticed with where it stands ("argument 3", "words.txt, word 2"); the
// count of mistakes is returned (0: the run may begin).
int CheckCommandWords(int argc, char** argv);

}  // namespace lumbra
