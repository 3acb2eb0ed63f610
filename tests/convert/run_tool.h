// Test helper: runs build/lumbra-convert (or a link to it) as a child process.
#pragma once
#include <string>
#include <vector>

#include "support/run.h"

namespace lumbra::test {

// Runs program with args in dir; extra environment entries "K=V". Standard
// input is /dev/null, there is no terminal. A file_limit above 0 caps the
// size of every file it writes (a write beyond fails with EFBIG).
RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::vector<std::string>& env = {},
                  long file_limit = 0);

}  // namespace lumbra::test
