// What the vocabulary knows beyond LUM_ProcessWord, for the program's end.
#pragma once

namespace lumbra {

// A "scan" or "speed" whose number never came (the input ended after it) is
// a failure of the run; notes it with its notice. The flags stay as they are:
// a host's next call of LUM_Process may still bring the number.
void NoteUnfinishedWord();

}  // namespace lumbra
