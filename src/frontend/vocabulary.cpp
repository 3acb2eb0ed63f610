// LUM_ProcessWord: the command vocabulary. Every word is tested against every
// entry in order; the colour steps consume their two prefix bytes, so later
// tests see only the rest of the word.
#include <strings.h>

#include <cstdint>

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
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "operations/diagnostics.h"
#include "operations/frame_list_scan.h"

namespace lumbra {

namespace {

int speed_pending = 0;
int scan_pending = 0;
int passes_pending = 0;
int folder_pending = 0;
int name_pending = 0;
int develop_pending = 0;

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

void SetSpeed(const char* w) {
  int32_t n = DecimalValue(w);
  switch (n) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 10: case 12:
      g.speed = n;
      break;
    default:
      WriteMessage("Speed must be 1 - 6, 8, 10, 12\r\n");
      NoteFailure();
  }
}

// Whether text begins with a number as DecimalValue reads it.
bool HasDigits(const char* w) {
  if (*w == '+' || *w == '-') ++w;
  return *w >= '0' && *w <= '9';
}

// A refused count leaves the passes as they were; the person learns why.
void SetPassesWord(const char* word) {
  const int32_t n = HasDigits(word) ? DecimalValue(word) : 0;
  if (SetPasses(n) != 0)
    FailureNotice("passes takes a number from 1 to %d, not '%.255s': frame scans keep %d", kMaxPasses,
                  word, Cleaner().passes);
}

// A refused folder or name leaves the setting as it was; the person learns why.
void SetFolderWord(const char* word) {
  if (const char* problem = FolderWordProblem(word)) {
    FailureNotice("folder '%.255s' %s: pictures keep going to %s", word, problem,
                  Output().folder.empty() ? "the current folder" : Output().folder.c_str());
    return;
  }
  SetOutputFolder(word);
}

void SetNameWord(const char* word) {
  if (const char* problem = NameWordProblem(word)) {
    FailureNotice("name '%.255s' %s: frames keep %s", word, problem,
                  Output().name.empty() ? "the usual names" : ("the name " + Output().name).c_str());
    return;
  }
  SetNamePattern(word);
}

// A word that names no film leaves the setting as it was; the person learns
// which words do.
void SetDevelopWord(const char* word) {
  DevelopFilm film;
  if (DevelopFilmOfWord(word, &film) == 0)
    SetDevelopFilm(film);
  else
    FailureNotice("develop takes slide, neg or bw, not '%.255s': develop stays %s", word,
                  Develop().film == DevelopFilm::kNone ? "off" : DevelopFilmWord(Develop().film));
}

void ScanFollowUp(const char* word) {
  // Every frame, ranges and lists scan the frames they name.
  FrameList list;
  if (ParseFrameList(word, &list) == 0 && list.kind != FrameWord::kNumber) {
    ScanFrameList(g.scan_name, list, g.ae);
    return;
  }
  // A word without digits still scans the first frame, as it always has;
  // the person learns that the word was not taken as they meant it.
  if (!HasDigits(word))
    FailureNotice("'%.255s' after scan is not a frame number: frame 1 is scanned", word);
  int32_t n = DecimalValue(word);
  if (n > 0) n -= 1;
  LUM_Scan(g.scan_name, n, g.ae);
}

struct Entry {
  const char* word;
  void (*action)();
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
    {"speed", [] { speed_pending = 1; }},
    {"step", [] { g.step = 1; }},
    {"testing", [] { g.testing = 1; }},
    {"tif", [] { g.tif = 1; }},
    {"tif-", [] { g.tif = 0; }},
    {"passes", [] { passes_pending = 1; }},  // cleaner scans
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
    {"folder", [] { folder_pending = 1; }},
    {"folder-", [] { SetOutputFolder(""); }},
    {"name", [] { name_pending = 1; }},
    {"name-", [] { SetNamePattern(""); }},
    {"develop", [] { develop_pending = 1; }},  // finished positives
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
    {"scan", [] { scan_pending = 1; }},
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

}  // namespace

}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int LUM_ProcessWord(const char* word) {
  if (!word) word = "";
  Message("--Token: %s\r\n", word);
  abort_flag.store(0, std::memory_order_relaxed);

  if (speed_pending) {
    speed_pending = 0;
    SetSpeed(word);
  } else if (scan_pending) {
    scan_pending = 0;
    ScanFollowUp(word);
  } else if (passes_pending) {
    passes_pending = 0;
    SetPassesWord(word);
  } else if (folder_pending) {
    folder_pending = 0;
    SetFolderWord(word);
  } else if (name_pending) {
    name_pending = 0;
    SetNameWord(word);
  } else if (develop_pending) {
    develop_pending = 0;
    SetDevelopWord(word);
  } else {
    const char* w = word;
    bool known = false;
    if (strcasecmp(w, "ae") == 0) {
      g.ae = 1;
      known = true;
    }
    if (strcasecmp(w, "ae-") == 0) {
      g.ae = 0;
      known = true;
    }
    if (w[0] == '+') {
      ExposureStep(w);
      known = true;
    }
    static const char kColours[3] = {'R', 'G', 'B'};
    for (int c = 0; c < 3; ++c) {
      if ((w[0] == kColours[c] || w[0] == kColours[c] + ('a' - 'A')) && w[1] == '+') {
        w += 2;
        ColourStep(c, w);
        known = true;
      }
    }
    for (const Entry& e : kVocabulary) {
      if (strcasecmp(w, e.word) == 0) {
        e.action();
        known = true;
      }
    }
    // Cut so that the hint survives a command-line word of any length.
    if (!known) FailureNotice("unknown word '%.255s'; lumbra --help lists the words", word);
  }
  return CheckAbort() ? 1 : 0;
}

void lumbra::NoteUnfinishedWord() {
  if (scan_pending)
    FailureNotice("scan at the end of the input has no frame number: nothing was scanned");
  if (speed_pending)
    FailureNotice("speed at the end of the input has no number: the speed is unchanged");
  if (passes_pending)
    FailureNotice("passes at the end of the input has no number: the passes are unchanged");
  if (folder_pending)
    FailureNotice("folder at the end of the input has no folder: the folder is unchanged");
  if (name_pending)
    FailureNotice("name at the end of the input has no name: the names are unchanged");
  if (develop_pending)
    FailureNotice("develop at the end of the input names no film: pictures are as before");
}
