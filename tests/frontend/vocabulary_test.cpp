#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/trace.h"
#include "frontend/vocabulary.h"
#include "frontend/command_loop_fixture.h"
#include "frontend/vocabulary.h"
#include "job/cleaner_settings.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/output_settings.h"
#include "lumbra.h"
#include "support/capture.h"
#include "transport/exchange.h"

namespace lumbra::test {
namespace {

using VocabularyTest = CommandLoopFixture;

TEST_F(VocabularyTest, EveryWordIsEchoed) {
  EXPECT_EQ(LUM_ProcessWord("whatever"), 0);
  EXPECT_EQ(out_.Take(), "--Token: whatever\r\n");
}

TEST_F(VocabularyTest, SettingsWordsInAnyCase) {
  struct Case {
    const char* word;
    int32_t Globals::*field;
    int32_t before, after;
  };
  const Case cases[] = {
      {"ae", &Globals::ae, 0, 1},         {"AE-", &Globals::ae, 1, 0},
      {"Export", &Globals::export_, 0, 1}, {"eXPORT-", &Globals::export_, 1, 0},
      {"IN8", &Globals::in_bits, 14, 8},   {"in16", &Globals::in_bits, 14, 16},
      {"In14", &Globals::in_bits, 8, 14},  {"RAW", &Globals::raw, 0, 1},
      {"raw-", &Globals::raw, 1, 0},       {"Step", &Globals::step, 0, 1},
      {"TESTING", &Globals::testing, 0, 1}, {"tif", &Globals::tif, 0, 1},
      {"tIf-", &Globals::tif, 1, 0},
      // Near misses change nothing.
      {"ae--", &Globals::ae, 0, 0},        {"in12", &Globals::in_bits, 14, 14},
      {"tiff", &Globals::tif, 0, 0},
  };
  for (const Case& c : cases) {
    g.*c.field = c.before;
    LUM_ProcessWord(c.word);
    EXPECT_EQ(g.*c.field, c.after) << c.word;
  }
}

TEST_F(VocabularyTest, OutputTables) {
  LUM_ProcessWord("OUT8");
  EXPECT_EQ(OutTable(), g.out8);
  LUM_ProcessWord("out8I");
  EXPECT_EQ(OutTable(), g.out8i);
  LUM_ProcessWord("Out16");
  EXPECT_EQ(OutTable(), nullptr);
}

TEST_F(VocabularyTest, DebugWord) {
  debug = 0;
  LUM_ProcessWord("DEBUG");
  EXPECT_EQ(debug, 1);
}

TEST_F(VocabularyTest, SpeedTakesTheNextWord) {
  const struct {
    const char* number;
    int speed;
    bool refused;
  } cases[] = {{"1", 1, false}, {"6", 6, false}, {"8", 8, false}, {"12", 12, false},
               {"+10", 10, false}, {"7", 2, true}, {"0", 2, true}, {"x", 2, true},
               {"-2", 2, true}, {"99999999999999", 2, true},
               {"4x", 2, true}, {"12.0", 2, true}};  // not read as 4 and 12
  for (const auto& c : cases) {
    g.speed = 2;
    LUM_ProcessWord("speed");
    out_.Take();
    LUM_ProcessWord(c.number);
    EXPECT_EQ(g.speed, c.speed) << c.number;
    std::string expect = std::string("--Token: ") + c.number + "\r\n";
    if (c.refused) expect += "Speed must be 1 - 6, 8, 10, 12\r\n";
    EXPECT_EQ(out_.Take(), expect) << c.number;
  }
}

// The cleaner scans' words: settings outside the host's block, a count the
// person is told about when it is refused, stdout as for any word.
TEST_F(VocabularyTest, CleanerWords) {
  NoticeCapture notices;
  const struct {
    const char* number;
    int passes;
    bool refused;
  } cases[] = {{"1", 1, false}, {"4", 4, false}, {"16", 16, false}, {"0", 3, true},
               {"17", 3, true}, {"x", 3, true},  {"-2", 3, true},   {"99999999999999", 3, true},
               {"2x", 3, true}, {"4,", 3, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(SetPasses(3), 0);
    LUM_ProcessWord("PASSES");
    LUM_ProcessWord(c.number);
    EXPECT_EQ(Cleaner().passes, c.passes) << c.number;
    EXPECT_EQ(out_.Take(), std::string("--Token: PASSES\r\n--Token: ") + c.number + "\r\n");
    const std::string said = notices.Take();
    EXPECT_EQ(said.find("passes takes a number from 1 to 16") != std::string::npos, c.refused)
        << c.number << ": " << said;
  }
  LUM_ProcessWord("Ir");
  LUM_ProcessWord("clean");
  EXPECT_TRUE(Cleaner().infrared && Cleaner().clean);
  LUM_ProcessWord("ir-");
  LUM_ProcessWord("CLEAN-");
  EXPECT_FALSE(Cleaner().infrared || Cleaner().clean);
  // The begin of job's defaults put them back.
  LUM_ProcessWord("ir");
  SetDefaults(65536, -1);
  EXPECT_EQ(Cleaner().passes, 1);
  EXPECT_FALSE(Cleaner().infrared);
  EXPECT_EQ(notices.Take(), "");
}

// folder and name take the next word, whatever it is; a word their checks
// refuse leaves the setting as it was and says why.
TEST_F(VocabularyTest, FileWords) {
  NoticeCapture notices;
  const struct {
    const char* word;
    const char* next;
    const char* folder;
    const char* name;
    const char* refusal;  // in the notice; null: taken silently
  } cases[] = {
      {"FOLDER", "roll07/", "roll07", "", nullptr},
      {"name", "roll07-f##", "roll07", "roll07-f##", nullptr},
      {"name", "scan", "roll07", "scan", nullptr},  // a command word is the name
      {"name", "a/b", "roll07", "scan", "name 'a/b' has a '/'"},
      {"name", "x+", "roll07", "scan", "has a '+' without a counter's digits"},
      {"folder", "bad\tname", "roll07", "scan", "folder 'bad\tname' has a control character"},
      {"folder-", nullptr, "", "scan", nullptr},
      {"Name-", nullptr, "", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + (c.next ? c.next : ""));
    LUM_ProcessWord(c.word);
    if (c.next) LUM_ProcessWord(c.next);
    EXPECT_EQ(Output().folder, c.folder);
    EXPECT_EQ(Output().name, c.name);
    const std::string said = notices.Take();
    if (c.refusal)
      EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    else
      EXPECT_EQ(said, "");
  }
  out_.Take();
  LUM_ProcessWord("zip");
  EXPECT_TRUE(Output().zip);
  LUM_ProcessWord("ZIP-");
  EXPECT_FALSE(Output().zip);
  LUM_ProcessWord("zip");
  LUM_ProcessWord("folder");
  LUM_ProcessWord("out");
  // The begin of job's defaults put them back.
  SetDefaults(65536, -1);
  EXPECT_FALSE(Output().zip);
  EXPECT_EQ(Output().folder, "");
}

TEST_F(VocabularyTest, DevelopTakesTheFilmWord) {
  NoticeCapture notices;
  const struct {
    const char* word;
    DevelopFilm film;
    bool refused;
  } cases[] = {{"slide", DevelopFilm::kSlide, false},         {"NEG", DevelopFilm::kColourNegative, false},
               {"Bw", DevelopFilm::kBwNegative, false},       {"colour", DevelopFilm::kSlide, true},
               {"thumb", DevelopFilm::kSlide, true},          {"negative", DevelopFilm::kSlide, true}};
  for (const auto& c : cases) {
    SetDevelopFilm(DevelopFilm::kSlide);
    LUM_ProcessWord("develop");
    LUM_ProcessWord(c.word);  // the film, whatever it says: "thumb" scans nothing
    EXPECT_EQ(Develop().film, c.film) << c.word;
    EXPECT_EQ(out_.Take(), std::string("--Token: develop\r\n--Token: ") + c.word + "\r\n");
    const std::string said = notices.Take();
    EXPECT_EQ(said.find("develop takes slide, neg or bw") != std::string::npos, c.refused) << c.word << ": " << said;
    if (c.refused) {
      EXPECT_NE(said.find("develop stays slide"), std::string::npos) << said;
    }
  }
  LUM_ProcessWord("DEVELOP-");
  EXPECT_EQ(Develop().film, DevelopFilm::kNone);
  // The begin of job's defaults put it back.
  SetDevelopFilm(DevelopFilm::kBwNegative);
  SetDefaults(65536, -1);
  EXPECT_EQ(Develop().film, DevelopFilm::kNone);
  // A follow-up word that never comes is a failure of the run.
  LUM_ProcessWord("develop");
  NoteUnfinishedWord();
  EXPECT_NE(notices.Take().find("develop at the end of the input names no film"), std::string::npos);
  LUM_ProcessWord("neg");
  EXPECT_EQ(Develop().film, DevelopFilm::kColourNegative);
}

TEST_F(VocabularyTest, PendingNumberSwallowsACommandWord) {
  LUM_ProcessWord("speed");
  LUM_ProcessWord("raw");  // taken as the speed, not as the flag
  EXPECT_EQ(g.raw, 0);
  EXPECT_EQ(g.speed, 2);
  // The frame scan runs on a scanner that refuses everything.
  ExchangeFunction saved = ExecScsi;
  ExecScsi = [](const uint8_t*, int, int, uint8_t*, int) { return -1; };
  LUM_ProcessWord("scan");
  LUM_ProcessWord("tif-");  // the frame number, not the flag
  ExecScsi = saved;
  EXPECT_EQ(g.tif, 1);
  LUM_ProcessWord("tif-");
  EXPECT_EQ(g.tif, 0);
}

TEST_F(VocabularyTest, ExposureStep) {
  const struct {
    const char* word;
    int speed_before, speed_after, boost_after;
  } cases[] = {
      {"+50", 2, 2, 384},  // x1.5
      {"+0", 6, 6, 256},   // n = 768 -> 512 -> 256
      {"+0", 5, 4, 256},   // n = 512: one step down
      {"+50", 12, 18, 256},  // n = 2304: not limited to the accepted speeds
      {"+7", 1, 2, 0},      // speed 1 makes n 0
      {"+x", 2, 2, 256},    // no digits: a = 0
      {"+-50", 2, 2, 256},  // the "+" is the sign, so "-50" has no digits
  };
  for (const auto& c : cases) {
    g.speed = c.speed_before;
    for (int i = 0; i < 3; ++i) g.boost[i] = 256;
    LUM_ProcessWord(c.word);
    EXPECT_EQ(g.speed, c.speed_after) << c.word << " at speed " << c.speed_before;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.boost[i], c.boost_after) << c.word << " channel " << i;
  }
}

TEST_F(VocabularyTest, HugeExposureStepDoesNotOverflow) {
  LUM_ProcessWord("+2147483647");
  LUM_ProcessWord("R+99999999999");
  SUCCEED();  // the sanitizer build checks for signed overflow here
}

TEST_F(VocabularyTest, ColourSteps) {
  const struct {
    const char* word;
    int r, gr, b;
  } cases[] = {
      {"R+10", 281, 256, 256},
      {"g+10", 256, 281, 256},
      {"B+-50", 256, 256, 128},
      {"R+G+5", 256, 268, 256},    // red N = 0, then green on "G+5"
      {"r+g+b+10", 256, 256, 281},
      {"R+", 256, 256, 256},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) g.boost[i] = 256;
    LUM_ProcessWord(c.word);
    EXPECT_EQ(g.boost[0], c.r) << c.word;
    EXPECT_EQ(g.boost[1], c.gr) << c.word;
    EXPECT_EQ(g.boost[2], c.b) << c.word;
  }
}

TEST_F(VocabularyTest, ConsumedPrefixReachesLaterWords) {
  LUM_ProcessWord("R+raw");  // red step with N = 0, then "raw"
  EXPECT_EQ(g.raw, 1);
  EXPECT_EQ(g.boost[0], 256);
  LUM_ProcessWord("B+ae");  // "ae" is tested before the prefixes: no effect
  EXPECT_EQ(g.ae, 0);
}

// A number followed by more is refused whole rather than read as its
// leading digits; a step without digits keeps its old meaning.
TEST_F(VocabularyTest, NumbersWithATailAreRefused) {
  NoticeCapture notices;
  for (const char* word : {"+5x", "R+10x", "R+5G+5", "b+-5%"}) {
    g.speed = 2;
    for (int i = 0; i < 3; ++i) g.boost[i] = 256;
    LUM_ProcessWord(word);
    EXPECT_EQ(g.speed, 2) << word;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.boost[i], 256) << word << " channel " << i;
    EXPECT_EQ(out_.Take(), std::string("--Token: ") + word + "\r\n");
    const std::string said = notices.Take();
    EXPECT_NE(said.find(std::string("'") + word + "' is not a"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
  }
  EXPECT_TRUE(FailureNoted());
}

// A word after scan that is no frame scans nothing (it used to scan frame
// 1, or the frame of its leading digits).
TEST_F(VocabularyTest, ScanRefusesWordsThatAreNoFrame) {
  NoticeCapture notices;
  static int commands = 0;
  ExchangeFunction saved = ExecScsi;
  ExecScsi = [](const uint8_t*, int, int, uint8_t*, int) {
    ++commands;
    return -1;
  };
  const struct {
    const char* word;
    const char* said;
  } cases[] = {
      {"2x", "'2x' after scan is not a frame: give a frame number, all, a range (2-5) or a list "
             "(1,3,6); nothing was scanned\n"},
      {"x", "'x' after scan is not a frame"},
      {"1-", "'1-' after scan is not a frame"},
      {"1,,3", "'1,,3' after scan is not a frame"},
  };
  for (const auto& c : cases) {
    commands = 0;
    LUM_ProcessWord("scan");
    LUM_ProcessWord(c.word);
    EXPECT_EQ(commands, 0) << c.word;
    EXPECT_EQ(out_.Take(), std::string("--Token: scan\r\n--Token: ") + c.word + "\r\n");
    const std::string said = notices.Take();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  // A plain number still scans: the scanner is spoken to.
  LUM_ProcessWord("scan");
  LUM_ProcessWord("2");
  EXPECT_GT(commands, 0);
  ExecScsi = saved;
}

// The check before a run reads the same vocabulary, more strictly: a word
// must mean one thing the person can have meant.
TEST(WordCheck, EachWordAgainstTheVocabulary) {
  const struct {
    std::vector<const char*> words;
    const char* mistake;  // the first mistake, or null when all are taken
  } cases[] = {
      {{"in8", "OUT8I", "tif-", "raw", "partial", "partial-", "ae", "AE-", "thumb"}, nullptr},
      {{"speed", "12", "passes", "16", "scan", "2", "scan", "all", "scan", "1,3-4"}, nullptr},
      {{"+50", "+0", "R+10", "g+-99", "B+1000", "R+G+5", "r+g+b+10"}, nullptr},
      {{"load", "ot8i", "scan", "2"}, "unknown word 'ot8i'; lumbra --help lists the words"},
      {{"speed", "7"}, "speed takes 1 - 6, 8, 10 or 12, not '7'"},
      {{"speed", "4x"}, "speed takes 1 - 6, 8, 10 or 12, not '4x'"},
      {{"speed", "raw"}, "speed takes 1 - 6, 8, 10 or 12, not 'raw'"},
      {{"passes", "0"}, "passes takes a number from 1 to 16, not '0'"},
      {{"passes", "2x"}, "passes takes a number from 1 to 16, not '2x'"},
      {{"scan", "2x"}, "'2x' after scan is not a frame"},
      {{"scan", "x"}, "'x' after scan is not a frame"},
      {{"scan", "3-1"}, "'3-1' after scan is not a frame"},
      {{"+"}, "'+' is not an exposure step: +N takes a number from 0 to 1000"},
      {{"+x"}, "'+x' is not an exposure step"},
      {{"+-20"}, "'+-20' is not an exposure step"},
      {{"+1001"}, "'+1001' is not an exposure step"},
      {{"+5x"}, "'+5x' is not an exposure step: +N takes digits only"},
      {{"R+"}, "'R+' is not a colour step: R+N, G+N and B+N take a number from -99 to 1000"},
      {{"R+raw"}, "'R+raw' is not a colour step"},
      {{"B+-100"}, "'B+-100' is not a colour step"},
      {{"R+5G+5"}, "'R+5G+5' is not a colour step: R+N, G+N and B+N take digits only"},
  };
  for (const auto& c : cases) {
    WordCheck check;
    std::string first;
    for (const char* w : c.words) {
      std::string reason;
      if (!CheckWord(w, &check, &reason) && first.empty()) first = reason;
    }
    std::string reason;
    EXPECT_TRUE(CheckFinished(check, &reason)) << reason;
    if (c.mistake) {
      EXPECT_EQ(first.substr(0, std::string(c.mistake).size()), c.mistake) << c.words[0];
    } else {
      EXPECT_EQ(first, "") << c.words[0];
    }
  }
  // A word that waits for its value at the end.
  for (const char* w : {"scan", "speed", "passes"}) {
    WordCheck check;
    std::string reason;
    EXPECT_TRUE(CheckWord(w, &check, &reason));
    EXPECT_FALSE(CheckFinished(check, &reason));
    EXPECT_NE(reason.find(std::string(w) + " at the end of the input has no"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumbra::test
