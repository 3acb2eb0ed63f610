/*
 * Turns VSCAN_FAULTS text into a FaultSet and then decides, one occasion at a time, whether a
 * named fault strikes. ParseFaults splits the text at commas, and ParseEntry splits each item into
 * name, argument and occasion. FaultStrikes then counts occasions in each entry's own seen field,
 * so the same FaultSet must persist across commands for @N to work.
 */
#include "faults.h"

#include <cstdlib>
#include <cstring>

namespace vscan {

namespace {

constexpr const char* kNames[] = {"read_fail", "sense",           "never_ready",
                                  "short_read", "status_mismatch", "gone"};

bool KnownName(const std::string& name) {
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

// Takes one to four hex characters from 0 to max, with nothing left over; for example "2A" with
// max 0xFF gives 42.
bool ParseHex(const std::string& s, int max, int* out) {
  if (s.empty() || s.size() > 4) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 16);
  if (*end != '\0' || v < 0 || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseEntry(const std::string& item, FaultEntry* e, std::string* error) {
  std::string rest = item;
  std::string when;
  // The '@' is split off before '=', so in "read_fail=28@3+" the occasion is "3+" and the argument
  // is "28".
  if (size_t at = rest.find('@'); at != std::string::npos) {
    when = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  std::string arg;
  if (size_t eq = rest.find('='); eq != std::string::npos) {
    arg = rest.substr(eq + 1);
    rest = rest.substr(0, eq);
  }
  e->name = rest;
  if (!KnownName(rest)) {
    *error = "unknown fault '" + rest + "'";
    return false;
  }
  if (!arg.empty()) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
      size_t slash = arg.find('/', start);
      parts.push_back(arg.substr(start, slash == std::string::npos ? std::string::npos
                                                                   : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // The argument is either OP alone or OP/KEY/ASC/ASCQ; two or three parts are refused.
    if (!ParseHex(parts[0], 0xFF, &e->opcode) || (parts.size() != 1 && parts.size() != 4) ||
        (parts.size() == 4 && (!ParseHex(parts[1], 0x0F, &e->key) ||
                               !ParseHex(parts[2], 0xFF, &e->asc) ||
                               !ParseHex(parts[3], 0xFF, &e->ascq)))) {
      *error = "bad argument in fault '" + item + "'";
      return false;
    }
  }
  // An occasion clears every: "@3" strikes on the third occasion only, and "@3+" strikes on the
  // third and every later one.
  if (!when.empty()) {
    e->every = false;
    e->onward = !when.empty() && when.back() == '+';
    if (e->onward) when.pop_back();
    char* end = nullptr;
    long n = std::strtol(when.c_str(), &end, 10);
    if (when.empty() || *end != '\0' || n < 1 || n > 1000000000) {
      *error = "bad occasion in fault '" + item + "'";
      return false;
    }
    e->first = static_cast<int>(n);
  }
  return true;
}

}  // namespace

bool ParseFaults(const char* text, FaultSet* faults, std::string* error) {
  faults->entries.clear();
  if (!text) return true;
  std::string all = text;
  size_t start = 0;
  // Empty items, as from ",," or a trailing comma, are trimmed to nothing and skipped.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    std::string item = all.substr(start, comma == std::string::npos ? std::string::npos
                                                                    : comma - start);
    // Blanks around items are allowed.
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) {
      FaultEntry e;
      if (!ParseEntry(item, &e, error)) return false;
      faults->entries.push_back(e);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

const FaultEntry* FaultStrikes(FaultSet* faults, const char* name, int opcode) {
  const FaultEntry* hit = nullptr;
  // Every entry with this name is counted, and when several strike, the last one is returned.
  for (FaultEntry& e : faults->entries) {
    if (e.name != name) continue;
    // A stuck entry strikes on every call, whatever the opcode, without counting.
    if (e.stuck) {
      hit = &e;
      continue;
    }
    if (e.opcode >= 0 && e.opcode != (opcode & 0xFF)) continue;
    ++e.seen;
    bool strikes = e.every || e.seen == e.first || (e.onward && e.seen >= e.first);
    if (strikes) {
      if (e.name == "gone") e.stuck = true;
      hit = &e;
    }
  }
  return hit;
}

}  // namespace vscan
