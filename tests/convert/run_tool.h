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

// Contents of a file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Names in a folder, sorted.
std::vector<std::string> ListDir(const std::string& dir);

// Waits until path no longer exists, at most limit_s seconds (for a program
// started detached that no one waits for). True when it is gone.
bool WaitGone(const std::string& path, int limit_s);

}  // namespace lumbra::test
