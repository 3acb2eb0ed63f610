// The word reader on arbitrary command-file bytes: every word it hands out
// must be exactly what an independent split of the same bytes gives, the
// file must be closed at its end, and the command line must follow.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/word_reader.h"

namespace {

// Words are runs of 0x21..0x7E; each keeps its first kMaxWord bytes.
std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b >= 0x21 && b <= 0x7E) {
      in_word = true;
      if (word.size() < static_cast<size_t>(lumbra::kMaxWord)) word += static_cast<char>(b);
    } else if (in_word) {
      words.push_back(word);
      word.clear();
      in_word = false;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "word reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("words", MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) Fail("write");
  lseek(fd, 0, SEEK_SET);

  std::vector<std::string> expect = Split(data, size);
  std::string arg0 = "lumbra", arg1 = "after";
  char* argv[] = {arg0.data(), arg1.data()};
  expect.push_back(arg1);

  lumbra::arg_index = 1;
  lumbra::platform::OwnedFd source(fd);
  std::vector<std::string> got;
  while (const char* w = lumbra::NextWord(2, argv, &source)) {
    if (got.size() > expect.size()) Fail("more words than the input holds");
    got.emplace_back(w);
  }
  if (source) Fail("source still open after its end");
  if (got != expect) Fail("words differ from the split of the input");
  // Closed by the reader: a second close must fail.
  if (close(fd) == 0) Fail("file descriptor left open");
  return 0;
}
