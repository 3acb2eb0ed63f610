// A disk too small for a scan, and one that fills while the scan runs. Short
// room is found before the scanner moves; a write that still fails leaves no
// file under a final name and no raw file marked complete, says "not
// written", and ends the command input. The small disk is a tmpfs mounted in
// a mount namespace of the test's own (root, or a user namespace); where
// neither may be had those cases are skipped, and a file size limit stands
// in for the full disk.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "convert/run_tool.h"
#include "support/run.h"
#include "support/terminal.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

// A mount namespace of this process, so that whatever happens to the test
// no mount stays behind; "" once there is one, else why not.
std::string OwnMounts() {
  static const std::string why = [] {
    if (unshare(CLONE_NEWNS) != 0) {
      // Not root: a user namespace of our own brings the right to mount.
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("cannot make a mount namespace: ") + std::strerror(errno);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return std::string();
  }();
  return why;
}

// A tmpfs of its own size at a fresh folder, gone with the object.
class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes) {
    why_ = OwnMounts();
    if (!why_.empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
      why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (why_.empty()) umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // "" when mounted.
  const std::string& why() const { return why_; }
  const std::string& path() const { return folder_.path(); }

  // Fills what room is left with one file, but for leave bytes.
  void Fill(uint64_t leave) const {
    const std::string filler = path() + "/filler";
    std::FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    static const std::vector<char> block(1 << 16, 1);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    struct stat st{};
    ASSERT_EQ(stat(filler.c_str(), &st), 0);
    ASSERT_EQ(truncate(filler.c_str(), st.st_size > static_cast<off_t>(leave) ? st.st_size - leave : 0), 0);
  }

  // The names in it, the filler left out.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const std::string& n : ListDir(path()))
      if (n != "filler") names.push_back(n);
    return names;
  }

 private:
  TempDir folder_;
  std::string why_;
};

bool Reserved(const std::string& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cmd 16", 0) == 0) return true;
  return false;
}

// The first four bytes of a raw file: 48 complete, 0 unfinished.
uint32_t HeaderSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  uint32_t v = 0xFFFFFFFF;
  if (bytes.size() >= 4) std::memcpy(&v, bytes.data(), 4);
  return v;
}

TEST(FullDisk, ShortRoomIsFoundBeforeTheScannerMoves) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    uint64_t disk;  // bytes
    int exit_code;
    std::vector<std::string> files;  // when the scan fits
    // A list of all frames asks the holder how many it has first (nothing
    // moves for that).
    bool asks_holder = false;
  };
  const Case cases[] = {
      {"thumbnail", {"thumb"}, 96 << 10, 2, {}},
      {"TIFF", {"scan", "1"}, 1 << 20, 2, {}},
      {"raw", {"raw", "tif-", "scan", "1"}, 1 << 20, 2, {}},
      // The 8-bit picture alone would fit; with its infrared picture it does not.
      {"infrared", {"ir", "in8", "out8", "scan", "1"}, 80 << 20, 2, {}},
      // One 8-bit frame would fit, two do not; compressed, no less room is
      // counted on (grain does not compress much).
      {"frame list", {"in8", "out8", "scan", "1-2"}, 100 << 20, 2, {}, true},
      {"frame list, zip", {"zip", "in8", "out8", "scan", "1,2"}, 100 << 20, 2, {}, true},
      {"what fits is scanned", {"raw", "in8", "thumb"}, 2 << 20, 0, {"-Raw0000.dat", "-Thumb00.tif"}},
  };
  TempDir logs;
  const std::string log = logs.path() + "/device.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDisk disk(c.disk);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    std::remove(log.c_str());
    RunOptions o = ProgramRun(c.words, disk.path());
    o.env = FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg", "VSCAN_LOG=" + log});
    const RunResult r = lumbra::test::Run(o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.error;
    EXPECT_EQ(disk.Files(), c.files);
    if (c.exit_code == 0) continue;
    EXPECT_NE(r.error.find("not enough room in " + disk.path() + ": the files of the scan need "),
              std::string::npos)
        << r.error;
    EXPECT_NE(r.error.find(" free; nothing is scanned\n"), std::string::npos) << r.error;
    if (!c.asks_holder) {
      EXPECT_FALSE(Reserved(log)) << "the scan began";
    }
    EXPECT_EQ(r.output.find("Reading"), std::string::npos) << r.output;
  }
}

// The disk fills while the scan waits at a step prompt, after its room was
// found: the raw file and the picture cannot be written. Each says so; the
// raw file goes, or stays marked unfinished with partial; the run ends.
TEST(FullDisk, ADiskThatFillsDuringTheScan) {
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "partial" : "without partial");
    SmallDisk disk(4 << 20);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    std::vector<std::string> words = {"step", "raw", "thumb", "thumb"};
    if (partial) words.insert(words.begin(), "partial");
    TerminalRun run;
    ASSERT_TRUE(run.Start(words, FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}), disk.path()));
    // A key for every prompt until the program ends; the disk fills at the
    // first, after the lamp's warm-up, but for a piece of the raw file.
    for (size_t at = 0; run.WaitScreen("--- ", at); at = run.screen().find("--- ", at) + 4) {
      if (at == 0) disk.Fill(256 << 10);
      run.Type(" ");
    }
    EXPECT_EQ(run.WaitExit(), 2) << run.screen();
    const std::string& s = run.screen();
    EXPECT_NE(s.find("Raw file (-Raw0000.dat) write failed !!!\r\r\n** File -Raw0000.dat not written\r"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("** File -Thumb00.tif not written\r"), std::string::npos) << s;
    EXPECT_NE(s.find("cannot write the raw file " + disk.path() + "/-Raw0000.dat: No space left on device"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("a file could not be written: the run ends after thumb"), std::string::npos) << s;
    EXPECT_EQ(Count(s, "--Token: thumb"), 1) << s;
    EXPECT_EQ(s.find("created"), std::string::npos) << s;
    if (partial) {
      EXPECT_EQ(disk.Files(), std::vector<std::string>{"-Raw0000.dat"});
      EXPECT_EQ(HeaderSize(disk.path() + "/-Raw0000.dat"), 0u);
      EXPECT_GT(ReadFile(disk.path() + "/-Raw0000.dat").size(), 512u);  // as far as it was written
    } else {
      EXPECT_EQ(disk.Files(), std::vector<std::string>{});
      EXPECT_NE(s.find("the unfinished raw file " + disk.path() + "/-Raw0000.dat is removed"),
                std::string::npos)
          << s;
    }
  }
}

// A file size limit fails every write beyond it, as a full disk would, on
// any machine: the infrared picture, the raw file written during the read
// and the picture of one frame scan, and a raw file kept with partial that
// the converter refuses.
TEST(FullDisk, WritesThatFailLeaveNoFileThatLies) {
  {
    TempDir dir;
    RunOptions o = ProgramRun({"ir", "raw", "in8", "scan", "1", "thumb"}, dir.path());
    o.env = FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"});
    o.file_limit = 1 << 20;
    const RunResult r = lumbra::test::Run(o);
    EXPECT_EQ(r.exit_code, 2) << r.error;
    EXPECT_NE(r.output.find("Raw file (-Raw0000.dat) write failed !!!\r\n** File -Raw0000.dat not written\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("TIFF file (-Scan000.tif) write failed !!!\r\n** File -Scan000.tif not written\r\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("created"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("--Token: thumb"), std::string::npos) << "the input went on";
    for (const char* said : {"cannot write the infrared picture", "cannot write the raw file",
                             "cannot write the TIFF file", "the run ends after 1"})
      EXPECT_NE(r.error.find(said), std::string::npos) << said << "\n" << r.error;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
  }
  {
    TempDir dir;
    RunOptions o = ProgramRun({"partial", "raw", "tif-", "thumb"}, dir.path());
    o.env = FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"});
    o.file_limit = 20 << 10;
    const RunResult r = lumbra::test::Run(o);
    EXPECT_EQ(r.exit_code, 2) << r.error;
    EXPECT_NE(r.output.find("** File -Raw0000.dat not written\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"-Raw0000.dat"});
    EXPECT_EQ(HeaderSize(dir.path() + "/-Raw0000.dat"), 0u);
    const RunResult convert = RunTool(BuildPath("lumbra-convert"), {"x+.tif", "-Raw0000.dat"}, dir.path());
    EXPECT_EQ(convert.exit_code, 1) << convert.output;
    EXPECT_NE(convert.output.find("did not finish"), std::string::npos) << convert.output;
  }
}

}  // namespace
}  // namespace lumbra::test
