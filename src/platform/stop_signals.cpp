#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>

#include "platform/console.h"
#include "platform/staged_file.h"

namespace lumbra::platform {

namespace {

// Lock-free, so that the handler may store it.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The handler writes a byte here and nobody reads it back: once a stop came,
// every wait that includes the read end ends at once, also one that begins
// after the signal (a flag tested before a blocking call would leave a gap
// in which the signal is missed). Set once, before the handlers.
int wake_read = -1;
int wake_write = -1;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStop(int sig) {
  int none = 0;
  if (!stop_signal.compare_exchange_strong(none, sig)) {
    // A second request: the person does not want to wait for the end
    // sequence. What must not stay behind goes first.
    RemoveStagedFiles();
    ConsoleRestore();
    // No end sequence follows, so no report of the operation either: the
    // person learns here what became of the files. Without waiting: a
    // terminal held with ^S must not keep the program from ending, so the
    // text goes through a description of its own that does not block.
    static const char kSaid[] =
        "\nended at once by a second stop signal: no end sequence; pictures being written were "
        "removed, a raw file being read stays marked unfinished\n";
    const int err = open("/proc/self/fd/2", O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (err >= 0) (void)!write(err, kSaid, sizeof kSaid - 1);
    _exit(128 + sig);
  }
  const int saved = errno;
  const char byte = 0;
  (void)!write(wake_write, &byte, 1);
  errno = saved;
}

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

void InstallStopSignals() {
  if (wake_read >= 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wake_read = ends[0];
  wake_write = ends[1];
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  // Calls of other code (libusb, stdio) restart as they would without the
  // handler; the waits that a stop must end watch the wake-up instead.
  sa.sa_flags = SA_RESTART;
  for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return stop_signal.load(std::memory_order_relaxed); }

int WaitReadable(int fd, int64_t timeout_ns) {
  pollfd p[2];
  nfds_t n = 0;
  if (fd >= 0) p[n++] = {fd, POLLIN, 0};
  const int wake = wake_read;
  if (wake >= 0) p[n++] = {wake, POLLIN, 0};
  const int64_t deadline = timeout_ns >= 0 ? NowNs() + timeout_ns : 0;
  for (;;) {
    timespec ts{};
    const timespec* limit = nullptr;
    if (timeout_ns >= 0) {
      const int64_t left = deadline - NowNs();
      if (left > 0) {
        ts.tv_sec = static_cast<time_t>(left / 1000000000);
        ts.tv_nsec = static_cast<long>(left % 1000000000);
      }
      limit = &ts;
    }
    const int r = ppoll(p, n, limit, nullptr);
    if (r > 0) return wake >= 0 && p[n - 1].revents ? kStopped : 1;
    if (r == 0) return 0;
    // Another signal of the process (a host's, say): wait on for the rest.
    if (errno != EINTR) return -1;
  }
}

}  // namespace lumbra::platform
