/*
 * Builds a Config from the VSCAN_* environment variables. Defaults are laid down first, then each
 * variable that is set is parsed and range-checked in a fixed order. The first unusable value
 * stops reading and returns false, with a message that names the variable; the Config may then
 * hold the values read before it. An empty variable counts as unset, so it keeps its default.
 */
#include "config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "physics.h"

namespace vscan {

namespace {

// An empty value is reported as absent, so for example VSCAN_SEED= leaves the default seed in
// place.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// The whole text must parse as a finite number within lo..hi inclusive, so "12abc" and "inf" fail
// while "1e3" gives 1000. On failure *out keeps its old value and *error receives the message.
bool Number(const char* name, const char* text, double lo, double hi, double* out,
            std::string* error) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0 || !std::isfinite(v) || v < lo || v > hi) {
    *error = std::string(name) + "=" + text + " is not a number in range";
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

bool ReadConfig(Config* c, std::string* error) {
  *c = Config{};
  // Starts from a fresh Config, so nothing carries over from an earlier call. The startup time and
  // head travel then come from the physics constants rather than from the struct's own defaults.
  c->startup_ms = phys::kStartupMs;
  c->head_travel = phys::kHeadTravel;
  if (const char* h = Env("VSCAN_HOLDER")) {
    if (!strcasecmp(h, "none"))
      c->holder = kHolderNone;
    else if (!strcasecmp(h, "neg"))
      c->holder = kHolderNegative;
    else if (!strcasecmp(h, "pos"))
      c->holder = kHolderSlide;
    else {
      *error = std::string("VSCAN_HOLDER=") + h + " is not none, neg or pos";
      return false;
    }
  }
  if (const char* f = Env("VSCAN_FILM")) c->film = f;
  double v = 0;
  if (const char* s = Env("VSCAN_SEED")) {
    // The conversion drops any fraction, so "2.7" seeds with 2.
    if (!Number("VSCAN_SEED", s, 0, 4294967295.0, &v, error)) return false;
    c->seed = static_cast<uint32_t>(v);
  }
  if (const char* s = Env("VSCAN_LAMP_ON")) {
    if (!Number("VSCAN_LAMP_ON", s, 0, 1e8, &v, error)) return false;
    c->lamp_on_seconds = v;
  }
  if (const char* s = Env("VSCAN_LAMP_STEADY")) {
    if (!Number("VSCAN_LAMP_STEADY", s, 0, 1, &v, error)) return false;
    // Any nonzero value turns steady light on, so 0.5 counts the same as 1.
    c->steady_lamp = v != 0;
  }
  // ParseFaults receives a null pointer when the variable is unset. Its message is prefixed here
  // so the caller sees which variable failed.
  if (!ParseFaults(Env("VSCAN_FAULTS"), &c->faults, error)) {
    *error = "VSCAN_FAULTS: " + *error;
    return false;
  }
  if (const char* s = Env("VSCAN_BUS_RATE")) {
    // The rate is parsed straight into the Config field. The value 0 keeps READ unthrottled.
    if (!Number("VSCAN_BUS_RATE", s, 0, 1e12, &c->bus_rate, error)) return false;
  }
  if (const char* s = Env("VSCAN_LOG")) c->log = s;
  if (const char* s = Env("VSCAN_STARTUP_MS")) {
    if (!Number("VSCAN_STARTUP_MS", s, 0, 3600000, &v, error)) return false;
    c->startup_ms = static_cast<uint32_t>(v);
  }
  // Positions travel in 16 bits.
  if (const char* s = Env("VSCAN_TRAVEL")) {
    // The lower bound of 1 keeps the travel positive. The upper bound of 65535 fits the 16-bit
    // positions that MOVE POSITION carries.
    if (!Number("VSCAN_TRAVEL", s, 1, 65535, &v, error)) return false;
    c->head_travel = static_cast<int>(v);
  }
  if (const char* k = Env("VSCAN_FILM_KIND")) {
    if (!strcasecmp(k, "colour"))
      c->emulsion = Emulsion::kDye;
    else if (!strcasecmp(k, "bw"))
      c->emulsion = Emulsion::kSilver;
    else {
      *error = std::string("VSCAN_FILM_KIND=") + k + " is not colour or bw";
      return false;
    }
  }
  if (const char* s = Env("VSCAN_STOCK")) {
    // A name that FindStock does not recognise leaves the stock pointer null. That is reported
    // together with the list of accepted names.
    c->negative.stock = FindStock(s);
    if (!c->negative.stock) {
      *error = std::string("VSCAN_STOCK=") + s + " is not one of " + StockNames();
      return false;
    }
  }
  if (const char* s = Env("VSCAN_EXPOSURE")) {
    if (!Number("VSCAN_EXPOSURE", s, -3, 3, &c->negative.exposure_stops, error)) return false;
  }
  if (const char* s = Env("VSCAN_DUST")) {
    if (!Number("VSCAN_DUST", s, 0, phys::kMaxDust, &v, error)) return false;
    c->dust = static_cast<int>(v);
  }
  if (const char* s = Env("VSCAN_JITTER")) {
    if (!Number("VSCAN_JITTER", s, 0, phys::kMaxJitter, &c->jitter, error)) return false;
  }
  if (const char* s = Env("VSCAN_STRIP")) {
    if (!Number("VSCAN_STRIP", s, 0, kMaxStripMm, &c->strip_mm, error)) return false;
  }
  // Every variable that was set has now parsed within its range.
  return true;
}

}  // namespace vscan
