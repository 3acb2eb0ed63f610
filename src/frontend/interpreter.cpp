// The command loop: words from their sources, command files, "close" and the
// host's pipe, everything else to the vocabulary.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

#include "commands/trace.h"
#include "frontend/pipe_word.h"
#include "frontend/word_reader.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/stop_report.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/owned_fd.h"
#include "platform/stop_signals.h"

namespace lumbra {

namespace {

bool StdinIsConsole() { return platform::IsTerminal(input_handle); }

// The host's pipe. From its word on the loop owns its descriptors and closes
// them when the loop ends or a new pipe replaces them, except one that the
// new pipe names again; a descriptor named for both directions has one owner.
struct HostPipe {
  platform::OwnedFd in;
  int out = platform::kNullHandle;

  void Use(int new_in, int new_out) {
    for (platform::OwnedFd* old : {&in, &out_owner})
      if (old->Get() == new_in || old->Get() == new_out) (void)old->Release();
    in.Reset(new_in);
    out_owner.Reset(new_out != new_in ? new_out : platform::kNullHandle);
    out = new_out;
  }

 private:
  platform::OwnedFd out_owner;
};

}  // namespace

}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_Process(int argc, char** argv) {
  // Standard input of the program, when it is a command source, is read to
  // its end like a command file and closed there.
  platform::OwnedFd command_file(standalone && argc == 1 && !StdinIsConsole()
                                     ? input_handle
                                     : platform::kNullHandle);
  HostPipe pipe;
  // The previous word, kept for the pipe's echo: words from a source live in
  // the reader's buffer only until the next read.
  std::string previous;
  bool have_previous = false;

  debug = 0;

  while (!CheckAbort()) {
    if (pipe.out != platform::kNullHandle && have_previous &&
        platform::FileWrite(pipe.out, previous.data(), previous.size()) != 0 && standalone) {
      // The host has closed its end of the echo pipe: nobody follows the
      // words any more, so the program reads no more of them and ends.
      Notice("the echo pipe is closed; no more words are read");
      break;
    }

    const char* w = NextWord(argc, argv, command_file ? &command_file : &pipe.in);
    // A stop signal may have ended the wait for the word.
    if (!w || platform::StopSignal() != 0) {
      if (platform::StopSignal() != 0 && CheckAbort())
        Notice("stopped by %s while waiting for the next word: nothing was running", StopCause());
      break;
    }

    if (w[0] == '@') {
      // The file opened before is abandoned: reading never returns to it, so
      // it is closed rather than leaked. Standard input is only left.
      if (command_file.Get() == input_handle) (void)command_file.Release();
      const int opened = platform::FileOpenRead(w + 1);
      const int error = errno;
      command_file.Reset(opened);
      if (!command_file) {
        Message("%s open failed\r\n", w + 1);
        FileFailure("open", "the command file", w + 1, error);
      }
    } else if (strcasecmp(w, "close") == 0) {
      if (!command_file)
        WriteMessage("No input file open\r\n");
      else
        command_file.Reset();
    } else if (strncasecmp(w, "pipe=", 5) == 0) {
      int in = 0, out = 0;
      if (!ParsePipeWord(w, &in, &out)) {
        Message("Bad pipe word %.200s: expected pipe=IN,OUT with two open handles\r\n", w);
        NoteFailure();
      } else {
        pipe.Use(in, out);
      }
    } else {
      const unsigned reports = StopReports();
      const unsigned write_failures = FileWriteFailures();
      // The word is copied: a command of a diagnostic may read no words,
      // but the report below must not depend on it.
      const std::string word(w);
      if (LUM_ProcessWord(w) != 0 && StopReports() == reports)
        Notice("%.255s was stopped by %s", word.c_str(), StopCause());
      if (standalone && FileWriteFailures() != write_failures) {
        // The disk is full or the file too large: the scans after this one
        // would meet the same disk. The run ends as a failed one.
        Notice("a file could not be written: the run ends after %.255s", word.c_str());
        break;
      }
    }

    previous.assign(w);
    have_previous = true;
  }

  return CheckAbort() ? 1 : 0;
}
