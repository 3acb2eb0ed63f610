#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/owned_fd.h"

namespace lumbra::platform {

// Double fork: the middle child starts a new session, forks the real child
// and exits at once, so the real child is adopted by init and never becomes
// our zombie. A close-on-exec pipe tells us whether exec succeeded.
int ProcessStartDetached(const char* const* argv) {
  if (!argv || !argv[0]) return -1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  OwnedFd status_read(ends[0]);
  OwnedFd status_write(ends[1]);
  pid_t middle = fork();
  if (middle < 0) return -1;
  if (middle == 0) {
    status_read.Reset();
    setsid();
    pid_t child = fork();
    if (child < 0) {
      int e = errno;
      (void)!write(status_write.Get(), &e, sizeof e);
      _exit(1);
    }
    if (child == 0) {
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) {
        dup2(devnull, 0);
        close(devnull);
      }
      // An ignored signal stays ignored across exec: the program started
      // gets the default, whatever this process does with SIGPIPE.
      signal(SIGPIPE, SIG_DFL);
      execvp(argv[0], const_cast<char* const*>(argv));
      int e = errno;
      (void)!write(status_write.Get(), &e, sizeof e);
      _exit(127);
    }
    _exit(0);
  }
  status_write.Reset();
  int wstatus = 0;
  while (waitpid(middle, &wstatus, 0) < 0 && errno == EINTR) {
  }
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(status_read.Get(), &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  status_read.Reset();  // before errno is set: closing must not touch it
  if (n > 0) {
    errno = child_errno;  // so that the caller can report why
    return -1;
  }
  return (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) ? 0 : -1;
}

}  // namespace lumbra::platform
