// Words through the command loop and the vocabulary in this process: the
// defaults set, no console to read keys from, the messages captured.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/word_reader.h"
#include "job/globals.h"
#include "lumbra.h"
#include "messages/messages.h"
#include "support/capture.h"

namespace lumbra::test {

class CommandLoopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    saved_console_ = console_input;
    console_input = -1;
    standalone = 0;
  }
  void TearDown() override { console_input = saved_console_; }

  // LUM_Process on words as the command line after the program's name.
  int Run(std::vector<std::string> words) {
    words.insert(words.begin(), "lumbra");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    arg_index = 1;
    return LUM_Process(static_cast<int>(argv.size()), argv.data());
  }

  OutputCapture out_;

 private:
  int saved_console_ = -1;
};

}  // namespace lumbra::test
