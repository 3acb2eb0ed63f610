// What the vocabulary knows beyond LUM_ProcessWord: the program's end, and
// the check of words before any of them runs.
#pragma once
#include <string>

namespace lumbra {

// A "scan" or "speed" whose value never came (the input ended after it) is
// a failure of the run; notes it with its notice. The word stays pending: a
// host's next call of LUM_Process may still bring the value.
void NoteUnfinishedWord();

// A word whose meaning waits for the next word (speed, passes, scan): how
// that word is checked and taken. Defined with the vocabulary.
struct FollowUp;

// Where a check of words stands: the word whose value comes next, if any.
struct WordCheck {
  const FollowUp* pending = nullptr;
};

// Checks word as the vocabulary would take it, without doing anything:
// true when it means exactly one thing the vocabulary does; else false with
// the mistake in reason. Stricter than the words run one by one: a step
// without its number ("+", "R+", "R+raw") or beyond its range, and words
// the vocabulary does not know, are mistakes here. "close", "pipe=" and
// command-file words are the command loop's and not checked here.
bool CheckWord(const char* word, WordCheck* check, std::string* reason);
// A check whose words ran out: false with the mistake when a word still
// waits for its value.
bool CheckFinished(const WordCheck& check, std::string* reason);
// Forgets a pending word: its value comes from where no check reaches.
inline void ForgetPending(WordCheck* check) { check->pending = nullptr; }

}  // namespace lumbra
