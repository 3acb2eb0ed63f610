// LUM_ProcessWord on arbitrary settings words. The input is a run of words
// separated by NUL bytes (a command-line word may hold any other byte, of
// any length). Words that would start an operation are left out: an
// operation needs the scanner, and a scanner command sent from here fails
// the run. After every word the settings must hold legal values, and no byte
// of the settings record beyond the fields the vocabulary sets may change.
// The check of the words before a run is stricter than their run: while it
// takes every word so far, none of them may be refused when run.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/vocabulary.h"
#include "job/globals.h"
#include "lumbra.h"
#include "messages/notices.h"
#include "quiet_defaults.h"
#include "transport/exchange.h"

namespace {

using lumbra::g;
using lumbra::Globals;

// Every word that calls an operation, and "scan", whose follow-up word
// starts a frame scan. The vocabulary compares whole words after the colour
// steps consumed their prefixes, so any word ending in one of these is left
// out (a superset, to be safe).
const char* const kOperationWords[] = {
    "dump", "eject", "home",   "load",     "off",   "scan",     "thumb",     "tune",  "tuneg",
    "afae", "frame", "modes",  "mytest",   "mytest1", "pos",    "tunetest",  "blacktest"};

bool StartsOperation(const std::string& word) {
  for (const char* op : kOperationWords) {
    size_t n = std::strlen(op);
    if (word.size() >= n && strcasecmp(word.c_str() + word.size() - n, op) == 0) return true;
  }
  return false;
}

[[noreturn]] void Fail(const char* what, const std::string& word) {
  std::fprintf(stderr, "process word: %s (word of %zu bytes)\n", what, word.size());
  std::abort();
}

int RefuseScanner(const uint8_t*, int, int, uint8_t*, int) {
  std::fprintf(stderr, "process word: a scanner command was sent for a settings word\n");
  std::abort();
}

Globals* defaults;

// The record with the fields the vocabulary may set copied from `from`.
void CopySettings(Globals* to, const Globals& from) {
  to->ae = from.ae;
  to->raw = from.raw;
  to->tif = from.tif;
  to->export_ = from.export_;
  to->step = from.step;
  to->testing = from.testing;
  to->in_bits = from.in_bits;
  std::memcpy(to->boost, from.boost, sizeof to->boost);
  to->speed = from.speed;
  to->out_table = from.out_table;
}

void Check(const std::string& word) {
  for (int32_t flag : {g.ae, g.raw, g.tif, g.export_, g.step, g.testing})
    if (flag != 0 && flag != 1) Fail("a flag outside 0 and 1", word);
  if (g.in_bits != 8 && g.in_bits != 14 && g.in_bits != 16) Fail("in_bits not 8, 14 or 16", word);
  if (g.out_table != lumbra::kOutTableNone && g.out_table != lumbra::kOutTable8 &&
      g.out_table != lumbra::kOutTable8i)
    Fail("out_table names no table", word);
  static Globals rest;
  std::memcpy(&rest, &g, sizeof rest);
  CopySettings(&rest, *defaults);
  if (std::memcmp(&rest, defaults, sizeof rest) != 0) Fail("a field outside the settings changed", word);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumbra::ExecScsi = RefuseScanner;
  defaults = QuietDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memcpy(&g, defaults, sizeof g);
  lumbra::ClearFailure();
  lumbra::WordCheck check;
  bool checked = true;
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0) continue;
    std::string word(reinterpret_cast<const char*>(data) + start, i - start);
    start = i + 1;
    if (StartsOperation(word)) continue;
    std::string reason;
    checked = checked && lumbra::CheckWord(word.c_str(), &check, &reason);
    if (LUM_ProcessWord(word.c_str()) != 0) Fail("an abort reported without one requested", word);
    if (checked && lumbra::FailureNoted()) Fail("a word the check takes was refused when run", word);
    Check(word);
  }
  // A "speed" left pending takes this word and refuses it, so the next
  // input starts without one.
  LUM_ProcessWord("0");
  return 0;
}
