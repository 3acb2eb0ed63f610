/*
 * Parses a scan's frame word into one of three kinds ("all", a plain signed number, or a comma
 * list of numbers and ranges) and later expands it against the holder's frame count. Parsing
 * builds a local record and copies it out only on success, so a refused word leaves the caller's
 * list untouched. Resolving checks each named frame against 1..frame_count and drops repeats,
 * keeping the order of first mention.
 */
#include "job/frame_list.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace lumbra {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at *p as a frame number of a list; advances p past them.
bool ListNumber(const char** p, int* value) {
  if (!IsDigit(**p)) return false;
  long long v = 0;
  while (IsDigit(**p)) {
    v = v * 10 + (**p - '0');
    // Stopping as soon as v passes the limit keeps v small, and bounds a range like "1-99" to 99
    // entries.
    if (v > kMaxListedFrame) return false;
    ++*p;
  }
  // "0" or "00" gives 0, which is refused because frames count from 1.
  if (v < 1) return false;
  *value = static_cast<int>(v);
  return true;
}

// A signed decimal that fills the whole word, saturated beyond 32 bits.
bool PlainNumber(const char* w, int* value) {
  const bool negative = *w == '-';
  if (*w == '+' || *w == '-') ++w;
  if (!IsDigit(*w)) return false;
  long long v = 0;
  // The cap at 2^32 keeps v from overflowing: "99999999999" stays 4294967296, which is then
  // clamped to INT_MAX, or to INT_MIN when negative.
  for (; IsDigit(*w); ++w) v = std::min<long long>(v * 10 + (*w - '0'), 1LL << 32);
  if (*w != '\0') return false;
  if (negative) v = -v;
  *value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  return true;
}

}  // namespace

int ParseFrameList(const char* word, FrameList* list) {
  if (!word) return -1;
  FrameList parsed;
  if (strcasecmp(word, "all") == 0) {
    parsed.kind = FrameWord::kAll;
    *list = parsed;
    return 0;
  }
  // The plain number is tried first, so "5" and "-3" are kNumber. "3-5" fails here at the '-' and
  // is read as a list.
  if (PlainNumber(word, &parsed.number)) {
    parsed.kind = FrameWord::kNumber;
    *list = parsed;
    return 0;
  }
  parsed.kind = FrameWord::kList;
  const char* p = word;
  for (;;) {
    int first = 0, last = 0;
    if (!ListNumber(&p, &first)) return -1;
    last = first;
    if (*p == '-') {
      ++p;
      // "1-" fails in ListNumber, and "3-1" fails on last < first.
      if (!ListNumber(&p, &last) || last < first) return -1;
    }
    for (int f = first; f <= last; ++f) parsed.frames.push_back(f);
    if (*p == '\0') break;
    // "1,,2" fails at the second ',' in ListNumber. A trailing "1," fails there on the terminator.
    if (*p != ',') return -1;
    ++p;
  }
  *list = parsed;
  return 0;
}

int ResolveFrames(const FrameList& list, int frame_count, std::vector<int>* frames,
                  std::string* reason) {
  frames->clear();
  char text[128];
  if (frame_count <= 0) {
    if (reason) *reason = "the scanner has no film holder";
    return -1;
  }
  std::vector<int> named;
  switch (list.kind) {
    case FrameWord::kAll:
      for (int f = 1; f <= frame_count; ++f) named.push_back(f);
      break;
    case FrameWord::kNumber:
      named.push_back(list.number);
      break;
    case FrameWord::kList:
      named = list.frames;
      break;
  }
  for (int f : named) {
    // This check also catches a kNumber of 0 or below. Frames already collected are cleared, so
    // the caller never sees part of a list.
    if (f < 1 || f > frame_count) {
      std::snprintf(text, sizeof text, "frame %d: the holder has frames 1 to %d", f, frame_count);
      if (reason) *reason = text;
      frames->clear();
      return -1;
    }
    // Only the first mention is kept: "1,3,1-3" resolves to 1, 3, 2.
    if (std::find(frames->begin(), frames->end(), f) == frames->end()) frames->push_back(f);
  }
  return 0;
}

}  // namespace lumbra
