// The command loop: words from their sources, command files, "close" and the
// host's pipe, everything else to the vocabulary.
#include <cstring>
#include <string>
#include <strings.h>

#include "frontend/console.h"
#include "frontend/number.h"
#include "frontend/word_reader.h"
#include "lumbra.h"
#include "platform/console.h"
#include "platform/file.h"

namespace lumbra {

namespace {

bool StdinIsConsole() { return platform::IsTerminal(input_handle); }

// "pipe=IN,OUT": both decimal, both open descriptors of this process. A word
// that is not of this form is refused whole, so the pipe in use stays.
bool ParsePipeWord(const char* w, int* in, int* out) {
  const char* numbers = w + 5;
  const char* comma = std::strchr(numbers, ',');
  if (!comma) return false;
  if (!ParseHandle(numbers, comma, in)) return false;
  if (!ParseHandle(comma + 1, comma + std::strlen(comma), out)) return false;
  return platform::HandleIsOpen(*in) && platform::HandleIsOpen(*out);
}

}  // namespace

}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_Process(int argc, char** argv) {
  int command_file = platform::kNullHandle;
  int pipe_in = platform::kNullHandle;
  int pipe_out = platform::kNullHandle;
  // The previous word, kept for the pipe's echo: words from a source live in
  // the reader's buffer only until the next read.
  std::string previous;
  bool have_previous = false;

  debug = 0;
  if (standalone && argc == 1 && !StdinIsConsole()) command_file = input_handle;

  while (!CheckAbort()) {
    if (pipe_out != platform::kNullHandle && have_previous)
      (void)platform::FileWrite(pipe_out, previous.data(), previous.size());

    const char* w = NextWord(argc, argv, command_file != platform::kNullHandle ? &command_file : &pipe_in);
    if (!w) break;

    if (w[0] == '@') {
      // The file opened before is abandoned: reading never returns to it, so
      // it is closed rather than leaked.
      if (command_file != platform::kNullHandle && command_file != input_handle)
        platform::FileClose(command_file);
      command_file = platform::FileOpenRead(w + 1);
      if (command_file == platform::kNullHandle) Message("%s open failed\r\n", w + 1);
    } else if (strcasecmp(w, "close") == 0) {
      if (command_file == platform::kNullHandle) {
        WriteMessage("No input file open\r\n");
      } else {
        platform::FileClose(command_file);
        command_file = platform::kNullHandle;
      }
    } else if (strncasecmp(w, "pipe=", 5) == 0) {
      int in = 0, out = 0;
      if (!ParsePipeWord(w, &in, &out)) {
        Message("Bad pipe word %.200s: expected pipe=IN,OUT with two open handles\r\n", w);
      } else {
        if (pipe_in != platform::kNullHandle && pipe_in != in && pipe_in != out) platform::FileClose(pipe_in);
        if (pipe_out != platform::kNullHandle && pipe_out != in && pipe_out != out) platform::FileClose(pipe_out);
        pipe_in = in;
        pipe_out = out;
      }
    } else {
      LUM_ProcessWord(w);
    }

    previous.assign(w);
    have_previous = true;
  }

  int aborted = CheckAbort() ? 1 : 0;
  if (command_file != platform::kNullHandle) platform::FileClose(command_file);
  if (pipe_in != platform::kNullHandle) platform::FileClose(pipe_in);
  if (pipe_out != platform::kNullHandle) platform::FileClose(pipe_out);
  return aborted;
}
