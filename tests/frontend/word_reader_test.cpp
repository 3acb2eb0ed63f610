/*
 * Tests NextWord, which hands out words from an open source descriptor first and then from the
 * command line. Source words are split on every byte outside 0x21 to 0x7E and cut to 255 bytes.
 * When the source ends, the reader closes it and empties the OwnedFd. Command-line words then
 * follow whole, each handed out once, counted by the shared arg_index, which every test resets to
 * 1 before reading.
 */
#include "frontend/word_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace lumbra::test {
namespace {

// A pipe whose read end holds the given bytes and then ends.
int SourceOf(const std::string& bytes) {
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  EXPECT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Closing the write end here is what lets the reader reach end of file right after the given
  // bytes.
  close(p[1]);
  return p[0];
}

std::vector<std::string> ReadAll(int fd, std::vector<std::string> args = {}) {
  platform::OwnedFd source(fd);
  std::vector<char*> argv;
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "lumbra");
  for (auto& s : storage) argv.push_back(s.data());
  // arg_index is the reader's shared position in argv; starting it at 1 skips argv[0] and lets
  // each test hand out its command line afresh.
  arg_index = 1;
  std::vector<std::string> words;
  while (const char* w = NextWord(static_cast<int>(argv.size()), argv.data(), &source)) words.emplace_back(w);
  EXPECT_FALSE(source);
  // F_GETFD fails on a descriptor that is no longer open, proving the reader closed the source and
  // did not just forget it.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed at its end
  return words;
}

TEST(WordReader, SeparatorsAndLastWordWithoutLineEnd) {
  EXPECT_EQ(ReadAll(SourceOf("  in8\r\n\tout8  raw")), (std::vector<std::string>{"in8", "out8", "raw"}));
}

TEST(WordReader, EveryByteValueIsAWordByteOrASeparator) {
  std::string bytes;
  // All 256 byte values in order: 0x21 to 0x7E lie next to each other, so they come out as one
  // word, and every other byte only separates.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  std::string expect;
  for (int b = 0x21; b <= 0x7E; ++b) expect += static_cast<char>(b);
  EXPECT_EQ(ReadAll(SourceOf(bytes)), (std::vector<std::string>{expect}));
  // Control bytes, DEL and high bytes all split words.
  EXPECT_EQ(ReadAll(SourceOf(std::string("a\x01") + "b\x7F" "c\x80" "d\xFF" "e")),
            (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(WordReader, LongWordsKeepTheirFirst255Bytes) {
  std::string long_word(300, 'a');
  // Bytes 254 and 255 mark the cut: the kept 255-byte word ends in 'z', and the 'y' with the rest
  // of the a's is dropped rather than started as a new word.
  long_word[254] = 'z';
  long_word[255] = 'y';
  auto words = ReadAll(SourceOf(long_word + " next"));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].size(), 255u);
  EXPECT_EQ(words[0].back(), 'z');
  EXPECT_EQ(words[1], "next");
}

TEST(WordReader, CommandLineWordsAreWholeAndComeAfterTheSource) {
  std::string long_arg(300, 'q');
  auto words = ReadAll(SourceOf("a b"), {"scan", long_arg});
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "scan", long_arg}));
}

TEST(WordReader, EmptySourceFallsThroughToTheCommandLine) {
  EXPECT_EQ(ReadAll(SourceOf(" \r\n "), {"x"}), (std::vector<std::string>{"x"}));
}

TEST(WordReader, CommandLineIsHandedOutOnce) {
  std::vector<std::string> storage = {"lumbra", "one"};
  char* argv[] = {storage[0].data(), storage[1].data()};
  arg_index = 1;
  // An empty OwnedFd stands for no source, so words come from argv at once.
  platform::OwnedFd none;
  EXPECT_STREQ(NextWord(2, argv, &none), "one");
  // Once argv is used up, NextWord keeps returning null rather than starting over.
  EXPECT_EQ(NextWord(2, argv, &none), nullptr);
  EXPECT_EQ(NextWord(2, argv, &none), nullptr);
}

}  // namespace
}  // namespace lumbra::test
