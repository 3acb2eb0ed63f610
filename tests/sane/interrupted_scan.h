// scanimage stopped as a person stops it: Ctrl+C while the frame is read.
#pragma once
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace lumbra::test {

struct InterruptedScan {
  bool reading = false;  // the frame's read had begun when SIGINT went
  bool ended = false;    // scanimage ended within the limit after it
  int status = 0;        // its wait status, once ended
};

// Starts scanimage with args in dir under env (the whole environment it
// adds), its standard error into the file err; once the virtual scanner's
// log shows a READ after the last SET WINDOW (the frame's read has begun),
// sends SIGINT and waits for the end, at most end_limit_s. A scanimage that
// never reads, or does not end, is killed.
inline InterruptedScan InterruptScanimage(const std::string& dir, const std::vector<std::string>& env,
                                          const std::vector<std::string>& args, const std::string& err,
                                          const std::string& log, double end_limit_s) {
  using Clock = std::chrono::steady_clock;
  InterruptedScan scan;
  const pid_t child = fork();
  if (child < 0) return scan;
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>("scanimage")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("scanimage", argv.data());
    _exit(127);
  }
  const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
  while (!scan.reading && Clock::now() < until) {
    const std::string text = ReadFile(log);
    const size_t window = text.rfind("cmd 24 ");
    scan.reading = window != std::string::npos && text.find("cmd 28 ", window) != std::string::npos;
    if (!scan.reading) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (scan.reading && kill(child, SIGINT) == 0) {
    const auto limit = Clock::now() + std::chrono::duration<double>(end_limit_s);
    while (!scan.ended && Clock::now() < limit) {
      scan.ended = waitpid(child, &scan.status, WNOHANG) == child;
      if (!scan.ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!scan.ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return scan;
}

}  // namespace lumbra::test
