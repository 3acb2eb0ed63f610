// Files that get their final name only when complete: what lies in the
// folder while one is written, after its commit, after a discard or a
// failed write, and beside names that are taken, protected, links or devices.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/staged_file.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

using platform::StagedFile;
using Names = std::vector<std::string>;

class StagedFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  Names List() const { return ListDir(dir_.path()); }
  TempDir dir_;
};

TEST_F(StagedFileTest, AReservedNameIsAnEmptyPlaceholderUntilTheCommit) {
  StagedFile file;
  std::FILE* f = file.Open(Path("pic.tif").c_str(), StagedFile::Hold::kReserve);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fputs("picture", f), 1);
  ASSERT_EQ(std::fflush(f), 0);
  EXPECT_EQ(List(), (Names{"pic.tif", "pic.tif.partial"}));
  EXPECT_EQ(ReadFile(Path("pic.tif")), "");
  EXPECT_EQ(ReadFile(Path("pic.tif.partial")), "picture");
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(List(), Names{"pic.tif"});
  EXPECT_EQ(ReadFile(Path("pic.tif")), "picture");
}

TEST_F(StagedFileTest, ATakenNameIsNotReservedAndNothingIsMade) {
  dir_.Write("pic.tif", "theirs");
  StagedFile file;
  errno = 0;
  EXPECT_EQ(file.Open(Path("pic.tif").c_str(), StagedFile::Hold::kReserve), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(List(), Names{"pic.tif"});
  EXPECT_EQ(ReadFile(Path("pic.tif")), "theirs");
}

// Given up, explicitly or by going out of scope: neither the placeholder nor
// the temporary file stays, and a file to be replaced is as it was.
TEST_F(StagedFileTest, ADiscardLeavesTheFolderAsItWas) {
  dir_.Write("old.cal", "old");
  for (bool explicitly : {true, false}) {
    SCOPED_TRACE(explicitly ? "Discard" : "destructor");
    {
      StagedFile reserved, replaced;
      ASSERT_NE(reserved.Open(Path("new.tif").c_str(), StagedFile::Hold::kReserve), nullptr);
      std::FILE* f = replaced.Open(Path("old.cal").c_str(), StagedFile::Hold::kReplace);
      ASSERT_NE(f, nullptr);
      std::fputs("half", f);
      EXPECT_EQ(List().size(), 4u);
      if (explicitly) {
        reserved.Discard();
        replaced.Discard();
        EXPECT_EQ(replaced.Commit(), -1);  // nothing left to commit
      }
    }
    EXPECT_EQ(List(), Names{"old.cal"});
    EXPECT_EQ(ReadFile(Path("old.cal")), "old");
  }
}

TEST_F(StagedFileTest, AReplacedFileStaysUntilTheCommitAndKeepsItsPermissions) {
  const std::string cal = dir_.Write("-Lumbra.cal", "old");
  ASSERT_EQ(chmod(cal.c_str(), 0640), 0);
  StagedFile file;
  std::FILE* f = file.Open(cal.c_str(), StagedFile::Hold::kReplace);
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fflush(f);
  EXPECT_EQ(ReadFile(cal), "old");
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadFile(cal), "new");
  EXPECT_EQ(List(), Names{"-Lumbra.cal"});
  struct stat st{};
  ASSERT_EQ(stat(cal.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What a killed run left behind, or another writer of the same fixed name,
// is not touched: the next temporary name is taken.
TEST_F(StagedFileTest, ATakenTemporaryNameIsLeftAlone) {
  dir_.Write("x.tif.partial", "someone else's");
  StagedFile file;
  std::FILE* f = file.Open(Path("x.tif").c_str(), StagedFile::Hold::kReplace);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(List(), (Names{"x.tif.1.partial", "x.tif.partial"}));
  std::fputs("mine", f);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(List(), (Names{"x.tif", "x.tif.partial"}));
  EXPECT_EQ(ReadFile(Path("x.tif")), "mine");
  EXPECT_EQ(ReadFile(Path("x.tif.partial")), "someone else's");
}

// A link is written through to its file, which is replaced; a device is
// written in place, as there is nothing to rename there.
TEST_F(StagedFileTest, LinksLeadToTheirFileAndDevicesAreWrittenInPlace) {
  const std::string target = dir_.Write("target.tif", "old");
  ASSERT_EQ(symlink(target.c_str(), Path("link.tif").c_str()), 0);
  StagedFile file;
  std::FILE* f = file.Open(Path("link.tif").c_str(), StagedFile::Hold::kReplace);
  ASSERT_NE(f, nullptr);
  std::fputs("through the link", f);
  ASSERT_EQ(file.Commit(), 0);
  struct stat st{};
  ASSERT_EQ(lstat(Path("link.tif").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), "through the link");
  EXPECT_EQ(List(), (Names{"link.tif", "target.tif"}));

  f = file.Open("/dev/null", StagedFile::Hold::kReplace);
  ASSERT_NE(f, nullptr);
  std::fputs("gone", f);
  EXPECT_EQ(file.Commit(), 0);
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Past the file size limit, as on a full disk: the commit fails and leaves
// nothing, not even the placeholder; the file to be replaced is kept.
TEST_F(StagedFileTest, AFailedWriteLeavesNothingBehind) {
  dir_.Write("old.cal", "old");
  const RunResult child = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    const std::string big(4096, 'x');
    int failures = 0;
    for (const char* name : {"new.tif", "old.cal"}) {
      StagedFile file;
      std::FILE* f = file.Open(Path(name).c_str(), name[0] == 'n' ? StagedFile::Hold::kReserve
                                                                   : StagedFile::Hold::kReplace);
      if (!f) return 8;
      std::fwrite(big.data(), 1, big.size(), f);
      if (file.Commit() == -1 && errno == EFBIG) ++failures;
    }
    return failures;
  });
  EXPECT_EQ(child.exit_code, 2);
  EXPECT_EQ(List(), Names{"old.cal"});
  EXPECT_EQ(ReadFile(Path("old.cal")), "old");
}

// Root may write anything, so the refusal is tried as an unprivileged user.
TEST_F(StagedFileTest, AFileThatMayNotBeWrittenIsNotReplaced) {
  const std::string cal = dir_.Write("-Lumbra.cal", "protected");
  ASSERT_EQ(chmod(cal.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);  // the folder itself is open to all
  const RunResult child = RunInChild([&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return 2;
    StagedFile file;
    return file.Open(cal.c_str(), StagedFile::Hold::kReplace) == nullptr && errno == EACCES ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(ReadFile(cal), "protected");
  EXPECT_EQ(List(), Names{"-Lumbra.cal"});
}

// A folder in which the user may make no file, holding a file the user may
// write: that file is written in place, as it always was.
TEST_F(StagedFileTest, AFolderThatTakesNoNewFileHasItsFileWrittenInPlace) {
  const std::string cal = dir_.Write("-Lumbra.cal", "old");
  ASSERT_EQ(chmod(cal.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  const RunResult child = RunInChild([&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return 2;
    StagedFile file;
    std::FILE* f = file.Open(cal.c_str(), StagedFile::Hold::kReplace);
    if (!f) return 3;
    std::fputs("new", f);
    return file.Commit() == 0 ? 0 : 4;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(ReadFile(cal), "new");
  EXPECT_EQ(List(), Names{"-Lumbra.cal"});
}

// What a process that ends at once still removes: the files being written.
TEST_F(StagedFileTest, FilesBeingWrittenAreRemovedOnRequest) {
  dir_.Write("old.cal", "old");
  StagedFile reserved, replaced;
  ASSERT_NE(reserved.Open(Path("-Scan000.tif").c_str(), StagedFile::Hold::kReserve), nullptr);
  ASSERT_NE(replaced.Open(Path("old.cal").c_str(), StagedFile::Hold::kReplace), nullptr);
  platform::RemoveStagedFiles();
  EXPECT_EQ(List(), Names{"old.cal"});
  ASSERT_NE(replaced.Open(Path("later.tif").c_str(), StagedFile::Hold::kReserve), nullptr);
  ASSERT_EQ(replaced.Commit(), 0);
  platform::RemoveStagedFiles();  // a committed file is no longer listed
  EXPECT_EQ(List(), (Names{"later.tif", "old.cal"}));
}

}  // namespace
}  // namespace lumbra::test
