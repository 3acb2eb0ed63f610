#include "frontend/word_check.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/pipe_word.h"
#include "frontend/vocabulary.h"
#include "frontend/word_reader.h"
#include "messages/notices.h"
#include "platform/file.h"
#include "platform/owned_fd.h"

namespace lumbra {

namespace {

// A command file that names itself (or a ring of files that name each
// other) runs for ever; its words are checked this many opens deep, and
// the rest is left to the run.
constexpr int kMaxOpens = 64;

// The words of a command file as the word reader hands them out: runs of
// bytes 0x21..0x7E, each cut to its first kMaxWord bytes.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : text + ' ') {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 0x21 && b <= 0x7E) {
      if (word.size() < static_cast<size_t>(kMaxWord)) word += ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The command file being read, as the loop would read it.
struct CommandFile {
  std::string name;
  std::vector<std::string> words;
  size_t next = 0;
  bool open = false;
};

enum class Opened { kRead, kFailed, kUnreadable };

// Reads a command file whole. A FIFO or a device is not read: its words are
// somebody's to give while the program runs (kUnreadable).
Opened ReadCommandFile(const char* name, CommandFile* file, int* error) {
  platform::OwnedFd fd(platform::FileOpenRead(name));
  if (!fd) {
    *error = errno;
    return Opened::kFailed;
  }
  if (!platform::IsRegularFile(fd.Get())) return Opened::kUnreadable;
  std::string text;
  char buf[4096];
  for (;;) {
    const long n = platform::FileRead(fd.Get(), buf, sizeof buf);
    if (n < 0) {
      *error = errno;
      return Opened::kFailed;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  file->name = name;
  file->words = SplitWords(text);
  file->next = 0;
  file->open = true;
  return Opened::kRead;
}

}  // namespace

int CheckCommandWords(int argc, char** argv) {
  WordCheck check;
  CommandFile file;
  // Words come, from some point on, from where no check reaches (a host's
  // pipe, a FIFO): a word waiting for its value may get it from there.
  bool unreachable = false;
  int opens = 0;
  int mistakes = 0;
  auto mistake = [&](const std::string& where, const std::string& reason) {
    Notice("%s: %s", where.c_str(), reason.c_str());
    ++mistakes;
  };

  for (int arg = 1;;) {
    std::string word, where;
    char at[64];
    if (file.open && file.next < file.words.size()) {
      word = file.words[file.next++];
      std::snprintf(at, sizeof at, ", word %zu", file.next);
      where = file.name + at;
    } else {
      file.open = false;
      if (arg >= argc) break;
      std::snprintf(at, sizeof at, "argument %d", arg);
      where = at;
      word = argv[arg++];
    }

    if (word[0] == '@') {
      // The file read so far is abandoned, as the loop abandons it.
      file.open = false;
      if (++opens > kMaxOpens) {
        unreachable = true;
        break;
      }
      int error = 0;
      switch (ReadCommandFile(word.c_str() + 1, &file, &error)) {
        case Opened::kRead:
          break;
        case Opened::kFailed:
          mistake(where, "cannot open the command file " + platform::FullPath(word.c_str() + 1) + ": " +
                             ErrorText(error));
          break;
        case Opened::kUnreadable:
          unreachable = true;
          ForgetPending(&check);
          break;
      }
    } else if (strcasecmp(word.c_str(), "close") == 0) {
      file.open = false;
    } else if (strncasecmp(word.c_str(), "pipe=", 5) == 0) {
      int in = 0, out = 0;
      if (ParsePipeWord(word.c_str(), &in, &out)) {
        unreachable = true;
        ForgetPending(&check);
      } else {
        mistake(where, "bad pipe word '" + word.substr(0, 200) +
                           "': expected pipe=IN,OUT with two open handles");
      }
    } else {
      std::string reason;
      if (!CheckWord(word.c_str(), &check, &reason)) mistake(where, reason);
    }
  }
  std::string reason;
  if (!unreachable && !CheckFinished(check, &reason)) mistake("at the end", reason);
  if (mistakes == 1)
    Notice("nothing was run and the scanner was not opened: mend the word above");
  else if (mistakes > 1)
    Notice("nothing was run and the scanner was not opened: mend the %d words above", mistakes);
  return mistakes;
}

}  // namespace lumbra
