// What a failure tells the person running the program, and the exit status a
// script sees: the reason on standard error only, never on standard output,
// and 0, 1 or 2 by how the run ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

// A usbfs tree of one device file that holds the scanner's device
// descriptor (04a9:3042), readable by everybody and writable by nobody.
void FakeUsbfsWithTheScanner(const std::string& root) {
  // Builds root/001/002 as a single 18-byte file. The 0444 mode at the end lets the program read
  // the file but never open it for writing. That is what makes the "permission refused" case end
  // with Permission denied for a user who is not privileged.
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/001").c_str(), 0755), 0);
  const unsigned char descriptor[18] = {18, 1, 0x10, 0x01, 0xFF, 0xFF, 0xFF, 64, 0xA9,
                                        0x04, 0x42, 0x30, 0x00, 0x01, 1, 2, 0, 1};
  const std::string file = root + "/001/002";
  // The ofstream is a temporary, so it flushes and closes at the end of this statement. The chmod
  // below therefore acts on a complete file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(descriptor), 18);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
}

// Whether the virtual scanner's log shows a command that reserves the unit
// or moves the carriage.
bool Moved(const std::string& log) {
  // Scans the log line by line. A line counts when it starts with "cmd E6" or "cmd 16"; rfind at
  // position 0 serves as a prefix test.
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("cmd E6", 0) == 0 || line.rfind("cmd 16", 0) == 0) return true;
  return false;
}

// Replaces every "{dir}" in text with dir; 5 is the length of "{dir}". For example,
// "{dir}/-Lumbra.cal" with dir "/tmp/w" becomes "/tmp/w/-Lumbra.cal".
std::string Fill(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

TEST(FailureReport, ReasonsOnStandardErrorAndTheExitStatus) {
  // The virtual scanner's log, where the unprivileged user may write it.
  TempDir logs;
  // Opened to everyone so a run under the unprivileged user can still create device.log here.
  ASSERT_EQ(chmod(logs.path().c_str(), 0777), 0);
  const std::string log = logs.path() + "/device.log";

  struct Case {
    const char* name;
    std::vector<std::string> words;
    // Without a holder, the run's environment keeps whatever ProgramRun gave it. Any scanner
    // setting then comes only from prepare.
    const char* holder;  // the virtual scanner's holder; null: no scanner at all
    // Set-up in the working folder, and changes to the run.
    std::function<void(const std::string& dir, RunOptions*)> prepare;
    // Pieces of standard error, each found ({dir}: the working folder); none:
    // standard error stays empty.
    std::vector<std::string> errors;
    int exit_code;
    std::string output;      // on standard output as well, or ""
    // When set, the log must exist, which shows the begin of job reached the scanner. It must also
    // show no E6 or 16 command.
    bool untouched = false;  // the scanner got no command beyond the begin of job
  };
  // Yields a prepare step that caps the size of files the run may write. With 4096 bytes, the
  // thumbnail's TIFF or raw file fails with "File too large"; with 100 bytes, the calibration dump
  // fails the same way.
  const auto file_limit = [](long bytes) {
    return [bytes](const std::string&, RunOptions* o) { o->file_limit = bytes; };
  };
  // Makes the working folder 0555 and drops privileges, since a privileged user would write there
  // regardless. It also points the scanner's log at the shared log so the untouched check can read
  // it.
  const auto read_only = [&](const std::string& dir, RunOptions* o) {
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    o->unprivileged = true;
    o->env.push_back("VSCAN_LOG=" + log);
  };
  const Case cases[] = {
      {"clean run", {"in8", "home"}, "neg", nullptr, {}, 0, "--Token: home\r\n"},
      {"unknown word", {"in8", "scann"}, nullptr, nullptr,
       {"unknown word 'scann'; lumbra --help lists the words\n"}, 2, ""},
      // Checked before the scanner is opened: nothing runs, nothing is said
      // on standard output.
      {"command file", {"@nothere"}, nullptr, nullptr,
       {"cannot open the command file {dir}/nothere: No such file or directory\n"}, 2, ""},
      {"no such negative", {"scan", "9"}, "neg", nullptr,
       {"frame 9: the negative holder has frames 1 to 6\n"}, 2, ""},
      {"frame below 1", {"scan", "-2"}, "neg", nullptr,
       {"frame -2: the negative holder has frames 1 to 6\n"}, 2, ""},
      {"no such slide", {"scan", "5"}, "pos", nullptr,
       {"frame 5: the slide holder has frames 1 to 4\n"}, 2, ""},
      {"scan without digits", {"scan", "x"}, "none", nullptr,
       {"'x' after scan is not a frame: give a frame number, all, a range (2-5) or a list (1,3,6)\n"},
       2, ""},
      {"scan at the end", {"in8", "scan"}, nullptr, nullptr,
       {"scan at the end of the input has no frame number: nothing was scanned\n"}, 2, ""},
      {"speed at the end", {"speed"}, nullptr, nullptr,
       {"speed at the end of the input has no number: the speed is unchanged\n"}, 2, ""},
      {"a list beyond the holder", {"scan", "5-7"}, "neg", nullptr,
       {"scan: frame 7: the holder has frames 1 to 6; nothing was scanned\n"}, 2, "--Token: 5-7\r\n"},
      {"a list without a holder", {"scan", "all"}, "none", nullptr,
       {"the scanner holds no film holder"}, 2, "No film holder\r\n"},
      {"no holder", {"thumb"}, "none", nullptr,
       {"the scanner holds no film holder: insert the negative or the slide holder"}, 2,
       "No film holder\r\n"},
      {"TIFF write", {"thumb"}, "neg", file_limit(4096),
       {"cannot write the TIFF file {dir}/-Thumb00.tif: File too large\n"}, 2,
       "TIFF file (-Thumb00.tif) write failed !!!\r\n"},
      {"raw write", {"raw", "tif-", "thumb"}, "neg", file_limit(4096),
       {"cannot write the raw file {dir}/-Raw0000.dat: File too large\n"}, 2,
       "Raw file (-Raw0000.dat) write failed !!!\r\n"},
      {"calibration create", {"dump"}, nullptr,
       [](const std::string& dir, RunOptions*) {
         // A folder already standing at the calibration file's name makes the create fail with "Is
         // a directory".
         ASSERT_EQ(mkdir((dir + "/-Lumbra.cal").c_str(), 0755), 0);
       },
       {"cannot create the calibration file {dir}/-Lumbra.cal: Is a directory\n"}, 2,
       "-Lumbra.cal  open failed\r\n"},
      {"calibration write", {"dump"}, nullptr, file_limit(100),
       {"cannot write the calibration file {dir}/-Lumbra.cal: File too large\n"}, 2,
       "-Lumbra.cal  write failed\r\n"},
      {"calibration load", {"load"}, nullptr, nullptr,
       {"cannot open the calibration file {dir}/-Lumbra.cal: No such file or directory\n"}, 2,
       "-Lumbra.cal  open failed\r\n"},
      {"dump says where", {"dump"}, nullptr, nullptr,
       {"calibration written to {dir}/-Lumbra.cal\n"}, 0, ""},
      {"converter", {"export", "thumb"}, "neg",
       [](const std::string&, RunOptions* o) { o->env.push_back("PATH=/nonexistent"); },
       {"cannot start the converter Brimvex.exe through PATH: No such file or directory"}, 2,
       "CreateProcess failed (err = 2)"},
      {"no scanner", {"thumb"}, nullptr, nullptr,
       {"no scanner found; searched:\n"
        "  USB device files under /nonexistent: no such folder\n"
        "  libusb /nonexistent/libusb-0.1.so.4: cannot be loaded (",
        "  SCSI: the ASPI manager /nonexistent/libaspi_sg.so cannot be loaded ("},
       1, "No transport for lumbra SCSI I/O\n"},
      {"SCSI without the scanner", {"thumb"}, nullptr,
       [](const std::string&, RunOptions* o) {
         for (const std::string& e :
              VirtualScanner(Carrier::kAspi, {"VSCAN_BUS=8:1=6/CANON/IX-99999X"}))
           o->env.push_back(e);
       },
       {"  SCSI: the ASPI manager " + BuildPath("libvscan_aspi.so") + " is loaded\n"
        "  SCSI: host adapter 0 with 8 targets\n"
        "  SCSI: 0:1 is a device of type 6, \"CANON   IX-99999X"},
       1, "Scanner not found\r\n"},
      {"permission refused", {"thumb"}, nullptr,
       [](const std::string& dir, RunOptions* o) {
         // Lets the unprivileged user pass through the working folder to reach the fake usbfs tree
         // inside it.
         ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
         FakeUsbfsWithTheScanner(dir + "/usb");
         o->env.push_back("LUMBRA_USBFS=" + dir + "/usb");
         o->unprivileged = true;
       },
       {"  USB: {dir}/usb/001/002 has the scanner's id but cannot be opened: Permission denied\n",
        "permission to open {dir}/usb/001/002 was refused: install the udev rule "
        "udev/60-lumbra.rules (cmake --install puts it into lib/udev/rules.d), re-plug the "
        "scanner, and join the group scanner"},
       1, "No transport for lumbra SCSI I/O\n"},
      {"frame into a read-only folder", {"scan", "1"}, "neg", read_only,
       {"cannot create -Scan000+.tif files in {dir}: Permission denied; nothing is scanned\n"}, 2,
       "--Token: 1\r\n", true},
      {"thumbnail into a read-only folder", {"thumb"}, "neg", read_only,
       {"cannot create -Thumb00+.tif files in {dir}: Permission denied; nothing is scanned\n"},
       2, "--Token: thumb\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Clears the log left by an earlier case, so Exists and Moved judge only this run.
    std::remove(log.c_str());
    RunOptions o = ProgramRun(c.words, dir.path());
    // Must come before prepare. Prepare steps then append to the scanner's environment, such as
    // VSCAN_LOG, rather than have it replaced.
    if (c.holder) o.env = FastScanner(Carrier::kUsb, {std::string("VSCAN_HOLDER=") + c.holder});
    if (c.prepare) c.prepare(dir.path(), &o);
    const RunResult r = lumbra::test::Run(o);

    EXPECT_EQ(r.exit_code, c.exit_code) << r.error;
    // A case that lists no error pieces requires standard error to be empty.
    if (c.errors.empty()) {
      EXPECT_EQ(r.error, "");
    }
    // Each piece only needs to appear somewhere in standard error, after {dir} is filled in. The
    // pieces may come in any order and need not be whole lines.
    for (const std::string& piece : c.errors)
      EXPECT_NE(r.error.find(Fill(piece, dir.path())), std::string::npos) << r.error;
    if (!c.output.empty()) {
      EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
    // Nothing said to the person reaches standard output.
    std::istringstream lines(r.error);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(r.output.find(line), std::string::npos) << line;
    // Applies to the read-only folder cases. The folder check must refuse the scan after the
    // scanner has been opened but before any move.
    if (c.untouched) {
      EXPECT_TRUE(Exists(log)) << "the scanner was not reached";
      EXPECT_FALSE(Moved(log)) << "the scan began";
    }
  }
}

}  // namespace
}  // namespace lumbra::test
