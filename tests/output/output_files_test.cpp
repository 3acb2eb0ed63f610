// Output names, raw files, the converter start, export and the output choice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/test_scan.h"
#include "messages/keys.h"
#include "messages/text_field.h"
#include "output/converter.h"
#include "output/export.h"
#include "output/output_choice.h"
#include "output/output_names.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {


class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    abort_flag = 0;
  }
  void TearDown() override { abort_flag = 0; }
  TempDir dir_;
  OutputCapture out_;
};

// ---- NextFreeName ----

struct NameCase {
  const char* pattern;
  std::vector<const char*> existing;  // files ("/" at the end: a directory)
  const char* expected;
  int result;
};

TEST_F(OutputFilesTest, NextFreeNameNumbersPastExistingNames) {
  const NameCase cases[] = {
      {"-Scan000+.tif", {}, "-Scan000.tif", 0},
      {"-Scan000+.tif", {"-Scan000.tif", "-Scan001.tif"}, "-Scan002.tif", 0},
      {"-Scan000+.tif", {"-Scan000.tif/"}, "-Scan001.tif", 0},  // a directory is taken too
      {"-Scan000+.tif", {"-Scan001.tif"}, "-Scan000.tif", 0},   // the first free from the start
      {"-Thumb99+.tif", {"-Thumb99.tif"}, "-Thumb100.tif", 0},
      {"-Raw0000+.dat", {}, "-Raw0000.dat", 0},
      {"-Scan041+", {"-Scan041"}, "-Scan042", 0},
      {"7+.tif", {"7.tif"}, "8.tif", 0},                        // digits from the name's start
      {"a0+b+c", {}, "a0b+c", 0},                               // the first "+" counts
      {"-Scan+.tif", {"-Scan+.tif"}, "-Scan+.tif", -1},         // no digit before "+"
      {"-Scan000.tif", {"-Scan000.tif"}, "-Scan000.tif", -1},   // no "+"
  };
  int n = 0;
  for (const NameCase& c : cases) {
    const std::string sub = dir_.path() + "/" + std::to_string(n++);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    for (std::string e : c.existing) {
      if (e.back() == '/')
        ASSERT_EQ(mkdir((sub + "/" + e).c_str(), 0700), 0);
      else
        dir_.Write(sub.substr(dir_.path().size() + 1) + "/" + e, "x");
    }
    char out[kNameSize];
    EXPECT_EQ(NextFreeName(out, (sub + "/" + c.pattern).c_str()), c.result) << c.pattern;
    EXPECT_EQ(std::string(out), sub + "/" + c.expected) << c.pattern;
  }
}

TEST_F(OutputFilesTest, NextFreeNameRefusesANameThatWouldNotFit) {
  // The name with 9 fills the 255 characters; 10 would need one more.
  const std::string head = dir_.path() + "/";
  const std::string pad(kNameSize - 1 - head.size() - 1, 'a');
  dir_.Write(pad + "9", "x");
  char out[kNameSize];
  EXPECT_EQ(NextFreeName(out, (head + pad + "9+").c_str()), -1);
  EXPECT_STREQ(out, "");
}

TEST_F(OutputFilesTest, APatternFillingItsFieldWithoutATerminatorIsRefused) {
  // A host may fill a 256-byte name field to the end; nothing past the field
  // may be read (the sanitizer build sees any byte beyond this allocation).
  std::unique_ptr<char[]> field(new char[kNameSize]);
  std::memset(field.get(), 'a', kNameSize);
  field[10] = '0';
  field[11] = '+';
  char out[kNameSize];
  EXPECT_EQ(NextFreeName(out, field.get()), -1);
  EXPECT_STREQ(out, "");
}

// ---- Raw files ----

TEST_F(OutputFilesTest, RawFileHoldsTheRecordZerosAndTheBuffer) {
  TestScan scan(5, 4, 16);
  ScanRecord& r = g.scan_record;
  r.header_size = 0;
  r.chunk_bytes = 96;
  r.bytes_read = 120;
  r.num_scanlines = 3;  // a registered read counts fewer lines than it holds
  r.lines_done = 3;
  r.stop_request = 0;
  r.reader_state = 1;
  r.frame_setting = 5;
  r.reverse = 1;
  r.line_shift = 1;
  r.lpi = 500;
  r.sample_min = 0x0102;
  r.sample_max = 0xFEDC;
  r.sample_average = 0x4321;
  char name[kNameSize];
  const std::string pattern = dir_.path() + "/-Raw0000+.dat";
  ASSERT_EQ(WriteRawFile(pattern.c_str(), &r, name), 0);
  const std::string path = dir_.path() + "/-Raw0000.dat";
  EXPECT_EQ(std::string(name), path);
  EXPECT_EQ(out_.Take(), "** Raw file " + path + " created\r\n");

  const std::string f = ReadFile(path);
  ASSERT_EQ(f.size(), 512u + 120u);
  auto u32 = [&](size_t o) {
    return uint32_t(uint8_t(f[o])) | uint32_t(uint8_t(f[o + 1])) << 8 |
           uint32_t(uint8_t(f[o + 2])) << 16 | uint32_t(uint8_t(f[o + 3])) << 24;
  };
  auto u16 = [&](size_t o) { return unsigned(uint8_t(f[o])) | unsigned(uint8_t(f[o + 1])) << 8; };
  EXPECT_EQ(u32(0), 48u);  // complete
  EXPECT_EQ(u32(8), 120u);
  EXPECT_EQ(u32(12), 96u);
  EXPECT_EQ(u32(16), 120u);
  EXPECT_EQ(u32(20), 3u);
  EXPECT_EQ(u32(24), 24u);
  EXPECT_EQ(u32(28), 3u);
  const unsigned bytes[8] = {16, 3, 0, 1, 5, 1, 1, 0};  // bits .. line_shift, pad
  for (int i = 0; i < 8; ++i) EXPECT_EQ(uint8_t(f[32 + i]), bytes[i]) << "byte " << 32 + i;
  EXPECT_EQ(u16(40), 500u);
  EXPECT_EQ(u16(42), 0x0102u);
  EXPECT_EQ(u16(44), 0xFEDCu);
  EXPECT_EQ(u16(46), 0x4321u);
  EXPECT_EQ(f.substr(48, 464), std::string(464, '\0'));
  EXPECT_EQ(f.substr(512), std::string(reinterpret_cast<char*>(scan.Data()), 120));
  EXPECT_EQ(r.header_size, 48u);
}

TEST_F(OutputFilesTest, RawFileNeverReplacesANumberedNameButAPlainOne) {
  TestScan scan(2, 2, 8);
  dir_.Write("-Raw0000.dat", "old");
  dir_.Write("plain.dat", "old");
  ASSERT_EQ(WriteRawFile((dir_.path() + "/-Raw0000+.dat").c_str(), &g.scan_record), 0);
  EXPECT_EQ(ReadFile(dir_.path() + "/-Raw0000.dat"), "old");
  EXPECT_EQ(ReadFile(dir_.path() + "/-Raw0001.dat").size(), 512u + 12u);
  ASSERT_EQ(WriteRawFile((dir_.path() + "/plain.dat").c_str(), &g.scan_record), 0);
  EXPECT_EQ(ReadFile(dir_.path() + "/plain.dat").size(), 512u + 12u);
}

TEST_F(OutputFilesTest, RawFileFailuresWriteNothingAndSaySo) {
  {
    TestScan scan(2, 2, 8);
    const std::string missing = dir_.path() + "/no/such/-Raw0000+.dat";
    EXPECT_EQ(WriteRawFile(missing.c_str(), &g.scan_record), -1);
    EXPECT_EQ(out_.Take(),
              "Raw file (" + dir_.path() + "/no/such/-Raw0000.dat) create failed !!!\r\n");
  }
  {
    TestScan scan(2, 2, 8);
    EXPECT_EQ(WriteRawFile("/dev/full", &g.scan_record), -1);
    EXPECT_EQ(out_.Take(), "Raw file (/dev/full) write failed !!!\r\n** File /dev/full not written\r\n");
    // A raw file that could not be written is removed, but a device is not
    // a file of ours: it stays.
    struct stat st{};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // No buffer (none read yet, or released): refused before any file exists.
  EXPECT_EQ(WriteRawFile((dir_.path() + "/-Raw0000+.dat").c_str(), &g.scan_record), -1);
  EXPECT_FALSE(Exists(dir_.path() + "/-Raw0000.dat"));
}

// ---- The converter ----

// A converter that records its arguments and its session, then stays alive
// until the test releases it (or gives up after about 10 s). Each file it
// writes appears under its name complete, so that the test never reads one
// half written.
const char kConverterScript[] = R"(#!/bin/sh
d=$(dirname "$0")/..
{ echo "Brimvex.exe $*"; echo "$#"; cut -d' ' -f6 /proc/$$/stat; } > "$d/args.tmp"
mv "$d/args.tmp" "$d/args"
i=0
while [ ! -e "$d/release" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
if [ -e "$d/release" ]; then echo released > "$d/done.tmp"; else echo timeout > "$d/done.tmp"; fi
mv "$d/done.tmp" "$d/done"
)";

class ConverterTest : public OutputFilesTest {
 protected:
  void SetUp() override {
    OutputFilesTest::SetUp();
    ASSERT_EQ(mkdir((dir_.path() + "/bin").c_str(), 0700), 0);
    const std::string script = dir_.Write("bin/Brimvex.exe", kConverterScript);
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (dir_.path() + "/bin:" + saved_path_).c_str(), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    if (Exists(dir_.path() + "/args")) {  // a converter runs: let it go
      dir_.Write("release", "");
      WaitFor("done");
    }
    setenv("PATH", saved_path_.c_str(), 1);
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    OutputFilesTest::TearDown();
  }
  // Waits (10 s at most) for a file the converter writes; fails the test
  // with what the folder holds when it does not come.
  void WaitFor(const std::string& name) {
    if (WaitExists(dir_.path() + "/" + name, 10)) return;
    std::string names;
    for (const std::string& n : ListDir(dir_.path())) names += " " + n;
    ADD_FAILURE() << "the converter wrote no " << name << " within 10 s; the folder holds:"
                  << names;
  }
  // Checks that the converter runs on its own, then returns what it recorded.
  std::string Recorded() {
    // Started and not waited for: it is still waiting for its release.
    EXPECT_FALSE(Exists(dir_.path() + "/done"));
    // Nothing of it is left for us to reap.
    int status;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    WaitFor("args");
    std::istringstream in(ReadFile(dir_.path() + "/args"));
    std::string line, count, session;
    std::getline(in, line);
    std::getline(in, count);
    std::getline(in, session);
    EXPECT_EQ(count, "4");  // the empty table word keeps its place
    EXPECT_NE(session, std::to_string(getsid(0)));  // a session of its own
    dir_.Write("release", "");
    WaitFor("done");
    EXPECT_EQ(ReadFile(dir_.path() + "/done"), "released\n");
    return line;
  }
  std::string saved_path_, saved_cwd_;
};

TEST_F(ConverterTest, CommandLineNamesTheOutputTable) {
  const struct {
    uint32_t table;
    const char* line;
  } cases[] = {
      {kOutTableNone, "Brimvex.exe -Scan000+.tif -Raw0000.dat  purge"},
      {kOutTable8, "Brimvex.exe -Scan000+.tif -Raw0000.dat out8 purge"},
      {kOutTable8i, "Brimvex.exe -Scan000+.tif -Raw0000.dat out8i purge"},
  };
  for (const auto& c : cases) {
    g.out_table = c.table;
    EXPECT_EQ(RunConverter("-Scan000+.tif", "-Raw0000.dat"), 0);
    EXPECT_EQ(Recorded(), c.line);
    std::remove((dir_.path() + "/args").c_str());
    std::remove((dir_.path() + "/done").c_str());
    std::remove((dir_.path() + "/release").c_str());
  }
  EXPECT_EQ(out_.Take(), "");
}

TEST_F(ConverterTest, AMissingConverterIsReportedAndTheScanStillCounts) {
  setenv("PATH", (dir_.path() + "/nothing").c_str(), 1);
  EXPECT_EQ(RunConverter("-Scan000+.tif", "-Raw0000.dat"), 0);
  EXPECT_EQ(out_.Take(), "CreateProcess failed (err = 2)");  // ENOENT, no line end
}

TEST_F(ConverterTest, ExportWritesARawFileAndHandsItOver) {
  TestScan scan(4, 2, 16);
  dir_.Write("-Raw0000.dat", "taken");
  EXPECT_EQ(ExportScan(g.scan_name, &g.scan_record, 160), 0);
  EXPECT_EQ(Recorded(), "Brimvex.exe -Scan000+.tif -Raw0001.dat  purge");
  const std::string raw = ReadFile(dir_.path() + "/-Raw0001.dat");
  ASSERT_EQ(raw.size(), 512u + 48u);
  EXPECT_EQ(uint8_t(raw[40]) | uint8_t(raw[41]) << 8, 160);  // lpi stored when it had none
  EXPECT_EQ(out_.Take(), "** Raw file -Raw0001.dat created\r\n");
}

TEST_F(ConverterTest, TiffWriterHandsOverToExportWhenExportIsSet) {
  TestScan scan(4, 2, 16);
  g.export_ = 1;
  g.scan_record.lpi = 4000;  // a record's own resolution is kept
  EXPECT_EQ(WriteScanTiff(g.thumb_name, &g.scan_record, 160), 0);
  EXPECT_EQ(Recorded(), "Brimvex.exe -Thumb00+.tif -Raw0000.dat  purge");
  EXPECT_FALSE(Exists(dir_.path() + "/-Thumb00.tif"));
  const std::string raw = ReadFile(dir_.path() + "/-Raw0000.dat");
  ASSERT_GE(raw.size(), 48u);
  EXPECT_EQ(uint8_t(raw[40]) | uint8_t(raw[41]) << 8, 4000);
}

TEST_F(ConverterTest, ExportStartsNoConverterWhenTheRawFileFails) {
  TestScan scan(4, 2, 16);
  setenv("PATH", (dir_.path() + "/nothing").c_str(), 1);  // a start would be reported
  CopyField(g.raw_name, kNameSize, "no/such/-Raw0000+.dat");
  EXPECT_EQ(ExportScan(g.scan_name, &g.scan_record, 160), 0);
  EXPECT_EQ(out_.Take(), "Raw file (no/such/-Raw0000.dat) create failed !!!\r\n");
}

// ---- Output choice ----

TEST_F(OutputFilesTest, FlagsChooseTheOutputs) {
  const struct {
    int raw, tif, exp;
    bool frame_raw, frame_converter, frame_tiff, thumb_raw, thumb_tiff;
  } cases[] = {
      {0, 0, 0, false, false, false, false, false},  // nothing at all
      {0, 1, 0, false, false, true, false, true},    // the defaults
      {1, 0, 0, true, false, false, true, false},    // raw only
      {1, 1, 0, true, false, true, true, true},
      {0, 0, 1, true, false, false, false, false},   // export without tif: the raw file only
      {0, 1, 1, true, true, false, false, true},     // the thumbnail's writer exports
      {1, 0, 1, true, false, false, true, false},
      {1, 1, 1, true, true, false, true, true},
  };
  for (const auto& c : cases) {
    g.raw = c.raw;
    g.tif = c.tif;
    g.export_ = c.exp;
    const FrameOutputs f = ChooseFrameOutputs(g);
    const ThumbnailOutputs t = ChooseThumbnailOutputs(g);
    SCOPED_TRACE(::testing::Message() << "raw " << c.raw << " tif " << c.tif << " export " << c.exp);
    EXPECT_EQ(f.raw_during_read, c.frame_raw);
    EXPECT_EQ(f.converter, c.frame_converter);
    EXPECT_EQ(f.tiff, c.frame_tiff);
    EXPECT_EQ(t.raw_after_read, c.thumb_raw);
    EXPECT_EQ(t.tiff_writer, c.thumb_tiff);
  }
}

}  // namespace
}  // namespace lumbra::test
