#include "platform/clock.h"

#include <cstdlib>
#include <ctime>

#include "platform/stop_signals.h"

namespace lumbra::platform {

namespace {
double ReadScale() {
  const char* s = std::getenv("LUMBRA_TIME_SCALE");
  if (!s || !*s) return 1.0;
  char* end = nullptr;
  double k = std::strtod(s, &end);
  if (end == s || *end != '\0' || !(k > 0.0) || k > 1e6) return 1.0;
  return k;
}
}  // namespace

double TimeScale() {
  static const double scale = ReadScale();
  return scale;
}

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  double ms = (static_cast<double>(ts.tv_sec) * 1000.0 + ts.tv_nsec / 1e6) * TimeScale();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

// Every sleep of the program is a pause before its next abort poll, so a
// stop signal ends it.
void SleepMs(uint32_t ms) {
  (void)WaitReadable(-1, static_cast<int64_t>(static_cast<double>(ms) * 1e6 / TimeScale()));
}

}  // namespace lumbra::platform
