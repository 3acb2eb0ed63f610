// Test helper: the program on a pseudo-terminal that is its controlling
// terminal, as a person runs it: keys typed (Esc), the output held as ^S
// holds it, signals sent, and everything it shows, standard error included.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace lumbra::test {

class TerminalRun {
 public:
  TerminalRun() = default;
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Starts build/lumbra with args in dir, the environment of UseNoScanner
  // plus env. False when the terminal or the process could not be made.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& dir);
  // Reads what the program shows until text is on the screen after the
  // position from; false when it ended, showed nothing new for too long (a
  // stuck run; the test then fails saying so) or limit_s passed.
  bool WaitScreen(const std::string& text, size_t from = 0, double limit_s = 60);
  void Type(const std::string& keys);
  void Signal(int sig);
  // The terminal stops the program's output, as ^S does but at once; its
  // next write waits until the output goes on again.
  void HoldOutput();
  void ReleaseOutput();
  // Waits for the end, reading on; the exit status, or -1 when it did not
  // exit within limit_s or was killed.
  int WaitExit(double limit_s = 60);

  const std::string& screen() const { return screen_; }

 private:
  bool Ended();
  void Read(int wait_ms);

  std::string screen_;
  int master_ = -1, slave_ = -1, status_ = 0;
  pid_t pid_ = -1;
};

}  // namespace lumbra::test
