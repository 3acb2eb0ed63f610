// LUM_ProcessWord: the command vocabulary. Every word is tested against every
// entry in order; the colour steps consume their two prefix bytes, so later
// tests see only the rest of the word. What a word means is worked out first
// (Understand) and then done, so that the check of the words before a run
// reads the same table as the run itself.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "commands/trace.h"
#include "frontend/number.h"
#include "frontend/vocabulary.h"
#include "job/cleaner_settings.h"
#include "job/frame_list.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "job/output_settings.h"
#include "job/partial_raw.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "operations/diagnostics.h"
#include "operations/frame_list_scan.h"

namespace lumbra {

// A word whose meaning is the next word: how that word is checked, taken
// and refused, and what is said when the input ends before it.
struct FollowUp {
  // Whether value is one this word takes; why not in reason.
  bool (*check)(const char* value, std::string* reason);
  void (*take)(const char* value);
  // A value the check refused, at run time: the refusal said its way.
  void (*refuse)(const char* value, const std::string& reason);
  const char* unfinished;
};

namespace {

// The word whose value comes next. Process-wide: it survives the end of a
// command file and of a LUM_Process call.
const FollowUp* pending = nullptr;

// Signed 32-bit products wrap as on the machine the arithmetic was written
// for, without undefined behaviour.
int32_t Mul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) * b));
}

int32_t StepFactor(int32_t n) { return Mul32(static_cast<int32_t>(static_cast<uint32_t>(n) + 100u), 256) / 100; }

void ExposureStep(const char* w) {
  int32_t f = StepFactor(DecimalValue(w));
  int32_t n = Mul32(f, g.speed / 2);
  g.speed = 2;
  while (n > 511) {
    g.speed += 2;
    n -= 256;
  }
  for (int i = 0; i < 3; ++i) g.boost[i] = Mul32(g.boost[i], n) / 256;
}

void ColourStep(int channel, const char* rest) {
  int32_t f = StepFactor(DecimalValue(rest));
  g.boost[channel] = Mul32(g.boost[channel], f) / 256;
}

// The steps a checked word may ask for: up to eleven times brighter, and
// for a colour down to a hundredth. Beyond them the factor is surely a slip
// of the finger (and far beyond, the arithmetic wraps).
constexpr int32_t kMaxStep = 1000;
constexpr int32_t kMinColourStep = -99;

std::string Quoted(const char* format, const char* word) {
  char text[400];
  std::snprintf(text, sizeof text, format, word);
  return text;
}

// --- the follow-up words -----------------------------------------------------

bool CheckSpeed(const char* w, std::string* reason) {
  if (IsWholeNumber(w)) {
    switch (DecimalValue(w)) {
      case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 10: case 12:
        return true;
      default:
        break;
    }
  }
  *reason = Quoted("speed takes 1 - 6, 8, 10 or 12, not '%.255s'", w);
  return false;
}

void TakeSpeed(const char* w) { g.speed = DecimalValue(w); }

void RefuseSpeed(const char*, const std::string& reason) {
  WriteMessage("Speed must be 1 - 6, 8, 10, 12\r\n");
  FailureNotice("%s: the speed stays %d", reason.c_str(), static_cast<int>(g.speed));
}

bool CheckPasses(const char* w, std::string* reason) {
  const int32_t n = IsWholeNumber(w) ? DecimalValue(w) : 0;
  if (n >= 1 && n <= kMaxPasses) return true;
  char text[400];
  std::snprintf(text, sizeof text, "passes takes a number from 1 to %d, not '%.255s'", kMaxPasses, w);
  *reason = text;
  return false;
}

void TakePasses(const char* w) { SetPasses(DecimalValue(w)); }

// A refused count leaves the passes as they were; the person learns why.
void RefusePasses(const char*, const std::string& reason) {
  FailureNotice("%s: frame scans keep %d", reason.c_str(), Cleaner().passes);
}

bool CheckFrames(const char* w, std::string* reason) {
  FrameList list;
  if (ParseFrameList(w, &list) == 0) return true;
  *reason = Quoted(
      "'%.255s' after scan is not a frame: give a frame number, all, a range (2-5) or a list (1,3,6)",
      w);
  return false;
}

void TakeFrames(const char* w) {
  FrameList list;
  ParseFrameList(w, &list);
  // Every frame, ranges and lists scan the frames they name.
  if (list.kind != FrameWord::kNumber) {
    ScanFrameList(g.scan_name, list, g.ae);
    return;
  }
  // Frame numbers are counted from 1 on the command line, from 0 inside.
  int32_t n = list.number;
  if (n > 0) n -= 1;
  LUM_Scan(g.scan_name, n, g.ae);
}

// A word that is no frame is refused rather than read as frame 1 (or as its
// leading digits): a scan nobody asked for costs the person a long wait.
void RefuseFrames(const char*, const std::string& reason) {
  FailureNotice("%s; nothing was scanned", reason.c_str());
}

// A refused folder or name leaves the setting as it was; the person learns why.
bool CheckFolder(const char* w, std::string* reason) {
  if (const char* problem = FolderWordProblem(w)) {
    *reason = "folder '" + std::string(w).substr(0, 255) + "' " + problem;
    return false;
  }
  return true;
}

void TakeFolder(const char* w) { SetOutputFolder(w); }

void RefuseFolder(const char*, const std::string& reason) {
  FailureNotice("%s: pictures keep going to %s", reason.c_str(),
                Output().folder.empty() ? "the current folder" : Output().folder.c_str());
}

bool CheckName(const char* w, std::string* reason) {
  if (const char* problem = NameWordProblem(w)) {
    *reason = "name '" + std::string(w).substr(0, 255) + "' " + problem;
    return false;
  }
  return true;
}

void TakeName(const char* w) { SetNamePattern(w); }

void RefuseName(const char*, const std::string& reason) {
  FailureNotice("%s: frames keep %s", reason.c_str(),
                Output().name.empty() ? "the usual names" : ("the name " + Output().name).c_str());
}

// A word that names no film leaves the setting as it was; the person learns
// which words do.
bool CheckDevelop(const char* w, std::string* reason) {
  DevelopFilm film;
  if (DevelopFilmOfWord(w, &film) == 0) return true;
  *reason = Quoted("develop takes slide, neg or bw, not '%.255s'", w);
  return false;
}

void TakeDevelop(const char* w) {
  DevelopFilm film;
  DevelopFilmOfWord(w, &film);
  SetDevelopFilm(film);
}

void RefuseDevelop(const char*, const std::string& reason) {
  FailureNotice("%s: develop stays %s", reason.c_str(),
                Develop().film == DevelopFilm::kNone ? "off" : DevelopFilmWord(Develop().film));
}

const FollowUp kSpeedValue{CheckSpeed, TakeSpeed, RefuseSpeed,
                           "speed at the end of the input has no number: the speed is unchanged"};
const FollowUp kPassesValue{CheckPasses, TakePasses, RefusePasses,
                            "passes at the end of the input has no number: the passes are unchanged"};
const FollowUp kFramesValue{CheckFrames, TakeFrames, RefuseFrames,
                            "scan at the end of the input has no frame number: nothing was scanned"};
const FollowUp kFolderValue{CheckFolder, TakeFolder, RefuseFolder,
                            "folder at the end of the input has no folder: the folder is unchanged"};
const FollowUp kNameValue{CheckName, TakeName, RefuseName,
                          "name at the end of the input has no name: the names are unchanged"};
const FollowUp kDevelopValue{CheckDevelop, TakeDevelop, RefuseDevelop,
                             "develop at the end of the input names no film: pictures are as before"};

struct Entry {
  const char* word;
  void (*action)();
  // Set for a word that takes the next word as its value (action is then
  // null): the follow-up's check and taking.
  const FollowUp* value = nullptr;
};

// Whole words, in the order they are tested.
const Entry kVocabulary[] = {
    {"debug", [] { debug = 1; }},
    {"export", [] { g.export_ = 1; }},
    {"export-", [] { g.export_ = 0; }},
    {"in8", [] { SetInBits(8); }},
    {"in14", [] { SetInBits(14); }},
    {"in16", [] { SetInBits(16); }},
    {"out16", [] { g.out_table = kOutTableNone; }},
    {"out8", [] { g.out_table = kOutTable8; }},
    {"out8i", [] { g.out_table = kOutTable8i; }},
    {"raw", [] { g.raw = 1; }},
    {"raw-", [] { g.raw = 0; }},
    {"partial", [] { SetKeepPartialRaw(true); }},  // raw files whose writing failed
    {"partial-", [] { SetKeepPartialRaw(false); }},
    {"speed", nullptr, &kSpeedValue},
    {"step", [] { g.step = 1; }},
    {"testing", [] { g.testing = 1; }},
    {"tif", [] { g.tif = 1; }},
    {"tif-", [] { g.tif = 0; }},
    {"passes", nullptr, &kPassesValue},  // cleaner scans
    {"ir", [] { SetInfrared(true); }},
    {"ir-", [] { SetInfrared(false); }},
    {"clean", [] { SetClean(true); }},
    {"clean-", [] { SetClean(false); }},
    {"find", [] { SetFind(true); }},  // whole holders
    {"find-", [] { SetFind(false); }},
    {"crop", [] { SetCrop(true); }},
    {"crop-", [] { SetCrop(false); }},
    {"zip", [] { SetZip(true); }},  // files
    {"zip-", [] { SetZip(false); }},
    {"folder", nullptr, &kFolderValue},
    {"folder-", [] { SetOutputFolder(""); }},
    {"name", nullptr, &kNameValue},
    {"name-", [] { SetNamePattern(""); }},
    {"develop", nullptr, &kDevelopValue},  // finished positives
    {"develop-", [] { SetDevelopFilm(DevelopFilm::kNone); }},
    {"dump", [] { lumk_DumpCalInfo("-Lumbra.cal"); }},  // calibration file
    {"eject", [] {  // holder control
       MovePosition(kMoveHead, kMoveHome, 0);
       MovePosition(kMoveHolder, kMoveEject, 0);
       // The holder that comes back may hold other film.
       ForgetFramePlaces();
     }},
    {"home", [] { MovePosition(kMoveHead, kMoveHome, 0); MoveTo(0); }},
    {"load", [] { lumk_LoadCalInfo("-Lumbra.cal"); }},
    {"off", [] { MovePosition(kMoveHead, kMoveHome, 0); LampOff(0); MoveTo(0); }},
    {"scan", nullptr, &kFramesValue},
    {"thumb", [] { LUM_Thumbnail(g.thumb_name); }},  // thumbnail scan
    {"tune", [] { LUM_Tune(-1); }},  // tuning
    {"tuneg", [] { LUM_NegTune(-1); }},
    {"afae", [] { FocusExposureTest(); }},  // diagnostics
    {"frame", [] { for (int n = 0; n < 5; ++n) FrameTest(4000, n); }},
    {"modes", [] { ScanModeTest("-mode"); }},
    {"mytest", [] { ShutterTest(); }},
    {"mytest1", [] { FocusTest(); }},
    {"pos", [] { PositionTest(); }},
    {"tunetest", [] {
       for (int s = 0; s <= 6; ++s) {
         Message("**** Speed = %d\r\n", s);
         if (LUM_Tune(s)) break;  // an abort
       }
     }},
    {"blacktest", [] { BlackLevelTest(100); }},
};


constexpr char kColours[3] = {'R', 'G', 'B'};

// What one word means, worked out without doing any of it, in the order of
// the tests.
struct Meaning {
  const FollowUp* value_of = nullptr;  // the word is the value of this pending word
  std::string refused;                 // why the value, or a number in the word, is refused
  bool ae_on = false, ae_off = false;
  bool exposure = false;
  const char* colour[3] = {};  // the text each colour step reads its number from
  const Entry* entry = nullptr;
  bool known = false;
  const char* rest = nullptr;  // what is left after the colour prefixes
};

Meaning Understand(const char* word, const FollowUp* waiting) {
  Meaning m;
  if (waiting) {
    m.value_of = waiting;
    waiting->check(word, &m.refused);
    return m;
  }
  const char* w = word;
  m.ae_on = strcasecmp(w, "ae") == 0;
  m.ae_off = strcasecmp(w, "ae-") == 0;
  // A number followed by more ("+5x", "R+10x") is refused whole rather than
  // read as its leading digits; a step without digits keeps its old
  // meaning, a step of 0.
  if (w[0] == '+') {
    m.exposure = true;
    if (IsNumberWithTail(w)) m.refused = Quoted("'%.255s' is not an exposure step: +N takes digits only", word);
  }
  for (int c = 0; c < 3; ++c) {
    if ((w[0] == kColours[c] || w[0] == kColours[c] + ('a' - 'A')) && w[1] == '+') {
      w += 2;
      m.colour[c] = w;
      if (IsNumberWithTail(w) && m.refused.empty())
        m.refused = Quoted("'%.255s' is not a colour step: R+N, G+N and B+N take digits only", word);
    }
  }
  m.rest = w;
  for (const Entry& e : kVocabulary) {
    if (strcasecmp(w, e.word) == 0) m.entry = &e;
  }
  m.known = m.ae_on || m.ae_off || m.exposure || m.colour[0] || m.colour[1] || m.colour[2] || m.entry;
  return m;
}

void Do(const Meaning& m, const char* word) {
  if (m.value_of) {
    pending = nullptr;
    if (m.refused.empty())
      m.value_of->take(word);
    else
      m.value_of->refuse(word, m.refused);
    return;
  }
  if (!m.refused.empty()) {
    FailureNotice("%s; nothing was changed", m.refused.c_str());
    return;
  }
  if (m.ae_on) g.ae = 1;
  if (m.ae_off) g.ae = 0;
  if (m.exposure) ExposureStep(word);
  for (int c = 0; c < 3; ++c)
    if (m.colour[c]) ColourStep(c, m.colour[c]);
  if (m.entry) {
    if (m.entry->value)
      pending = m.entry->value;
    else
      m.entry->action();
  }
  // Cut so that the hint survives a command-line word of any length.
  if (!m.known) FailureNotice("unknown word '%.255s'; lumbra --help lists the words", word);
}

bool InRange(const char* text, int32_t low, int32_t high) {
  if (!IsWholeNumber(text)) return false;
  const int32_t n = DecimalValue(text);
  return n >= low && n <= high;
}

}  // namespace

bool CheckWord(const char* word, WordCheck* check, std::string* reason) {
  if (!word) word = "";
  const Meaning m = Understand(word, check->pending);
  if (m.value_of) {
    check->pending = nullptr;
    *reason = m.refused;
    return m.refused.empty();
  }
  if (!m.refused.empty()) {
    *reason = m.refused;
    return false;
  }
  if (!m.known) {
    *reason = Quoted("unknown word '%.255s'; lumbra --help lists the words", word);
    return false;
  }
  // What a word run by itself would still take, but cannot be meant: a
  // step without its number, a prefix before a word.
  char text[400];
  if (m.exposure && !InRange(word + 1, 0, kMaxStep)) {
    std::snprintf(text, sizeof text, "'%.255s' is not an exposure step: +N takes a number from 0 to %d",
                  word, static_cast<int>(kMaxStep));
    *reason = text;
    return false;
  }
  if ((m.colour[0] || m.colour[1] || m.colour[2]) && !InRange(m.rest, kMinColourStep, kMaxStep)) {
    std::snprintf(text, sizeof text,
                  "'%.255s' is not a colour step: R+N, G+N and B+N take a number from %d to %d", word,
                  static_cast<int>(kMinColourStep), static_cast<int>(kMaxStep));
    *reason = text;
    return false;
  }
  if (m.entry && m.entry->value) check->pending = m.entry->value;
  return true;
}

bool CheckFinished(const WordCheck& check, std::string* reason) {
  if (!check.pending) return true;
  *reason = check.pending->unfinished;
  return false;
}

}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_ProcessWord(const char* word) {
  if (!word) word = "";
  Message("--Token: %s\r\n", word);
  ClearAbort();
  Do(Understand(word, pending), word);
  return CheckAbort() ? 1 : 0;
}

void lumbra::NoteUnfinishedWord() {
  if (pending) FailureNotice("%s", pending->unfinished);
}
