// The program's main frame: begin of job, the command loop, end of job.
#include <cstdio>

#include "frontend/help.h"
#include "frontend/program.h"
#include "frontend/vocabulary.h"
#include "frontend/word_check.h"
#include "frontend/word_reader.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "transport/sense_repeats.h"

using namespace lumbra;

namespace {

// Exit status for a script: an input that ran out after a failed operation
// or a word that was not understood is 2, not the 0 of a clean run.
constexpr int kExitFailed = 2;

}  // namespace

int lumbra::ProgramMain(int argc, char** argv) {
  // Reasons, hints and unknown words go to the person on standard error; a
  // host that loads the library sets no handle and sees none of them.
  SetNoticeHandle(2);
  // A scanner that takes seconds to start refuses every try of the poll the
  // same way: the program shows the refusal once, with a count.
  FoldSenseRepeats(true);
  // Help and version come first, so that they need no scanner. Only the first
  // argument is looked at: anywhere else these are ordinary words.
  if (argc > 1) {
    int r = InfoOption(argv[1]);
    if (r >= 0) return r;
  }
  // The words of the command line and its command files are checked before
  // the scanner is opened: a mistake there would otherwise show only after
  // the scans before it. Standard input and a host's pipe are answered word
  // by word as they come.
  if (CheckCommandWords(argc, argv) != 0) return kExitFailed;
  standalone = 1;
  // Ctrl-C, a closed terminal or a kill end the operation as Esc does, with
  // its end sequence; an in-place progress line is ended first.
  platform::InstallStopSignals();
  SetEndLineOnAbort(true);
  // The transports and the trace print with stdio, the messages write to the
  // output handle directly: whole lines keep the two in order.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Keys arrive one at a time and are not echoed while the program runs; a
  // host that loads the library keeps its own terminal settings.
  platform::ConsoleRawMode(console_input);
  int r = LUM_BOJ();
  if (r <= 0) r = LUM_Process(argc, argv);
  if (r == 0) NoteUnfinishedWord();
  LUM_EOJ();
  platform::ConsoleRestore();
  if (r == 0 && FailureNoted()) r = kExitFailed;
  // A read the scanner broke off ends the input like an abort, but nobody
  // asked for it: a script must tell it from Esc or a signal.
  if (r == 1 && abort_flag.load() == kAbortReadError) r = kExitFailed;
  // The shell's status for a program ended by a signal.
  if (const int sig = platform::StopSignal()) r = 128 + sig;
  return r;
}
