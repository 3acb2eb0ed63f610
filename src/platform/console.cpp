#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/owned_fd.h"
#include "platform/stop_signals.h"

namespace lumbra::platform {

namespace {

termios g_saved{};
int g_saved_fd = -1;
volatile sig_atomic_t g_restored = 1;

// One byte read ahead after an ESC that turned out to stand alone.
int g_pushback = -1;

// Reads one byte without blocking: 1 with *b, 0 none, -1 error or hang-up.
int ReadByte(int fd, unsigned char* b) {
  for (;;) {
    ssize_t r = read(fd, b, 1);
    if (r == 1) return 1;
    if (r == 0) return -1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace

int ConsoleOpen() {
  OwnedFd fd(open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  // A background job that read the terminal would be stopped by SIGTTIN.
  if (!fd || tcgetpgrp(fd.Get()) != getpgrp()) return -1;
  return fd.Release();
}

void ConsoleRawMode(int console) {
  if (console < 0 || !g_restored) return;
  termios t{};
  if (tcgetattr(console, &t) != 0) return;
  g_saved = t;
  g_saved_fd = console;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(console, TCSANOW, &t) != 0) return;
  g_restored = 0;
  // The stop signals end the program through its normal end, which
  // restores the terminal (see stop_signals.h); exit covers the rest.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(ConsoleRestore);
  }
}

void ConsoleRestore() {
  if (g_restored) return;
  g_restored = 1;
  tcsetattr(g_saved_fd, TCSANOW, &g_saved);
}

int ConsolePending(int console) {
  if (console < 0) return -1;
  if (g_pushback >= 0) return 1;
  pollfd p{console, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  if (r == 0) return 0;
  return (p.revents & POLLIN) ? 1 : -1;
}

int ConsoleReadKey(int console, int* ch) {
  if (console < 0) return -1;
  unsigned char b;
  if (g_pushback >= 0) {
    b = static_cast<unsigned char>(g_pushback);
    g_pushback = -1;
  } else {
    int r = ReadByte(console, &b);
    if (r <= 0) return r;
  }
  if (b != 27) {
    *ch = static_cast<signed char>(b);
    return 1;
  }
  unsigned char next;
  if (ReadByte(console, &next) != 1) {
    *ch = 27;
    return 1;
  }
  if (next == '[') {
    // A control sequence: parameters and intermediates up to a final byte.
    unsigned char c;
    while (ReadByte(console, &c) == 1 && !(c >= 0x40 && c <= 0x7E)) {
    }
    *ch = 0;
    return 1;
  }
  if (next == 'O') {
    unsigned char c;
    (void)ReadByte(console, &c);
    *ch = 0;
    return 1;
  }
  g_pushback = next;
  *ch = 27;
  return 1;
}

int ConsoleWait(int console) {
  if (console < 0) return -1;
  if (g_pushback >= 0) return 1;
  // A hang-up wakes the wait too; the read that follows finds the end.
  return WaitReadable(console, -1) == 1 ? 1 : -1;
}

}  // namespace lumbra::platform

namespace lumbra::platform {
bool IsTerminal(int handle) { return handle >= 0 && isatty(handle) == 1; }
}  // namespace lumbra::platform
