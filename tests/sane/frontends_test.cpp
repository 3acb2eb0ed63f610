// The backend under other frontends than scanimage: python3-sane's batch
// (multi_scan) with the infrared picture, which ends; and saned serving it
// on the loopback to scanimage through the net backend, where a cancel in
// the middle of a frame scan ends it and the next scan works, with no
// process left behind. Each frontend's dll.conf names only the backend it
// may load: lumbra on the server side, net on the client side.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sane/frontend_env.h"
#include "sane/interrupted_scan.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tiff_image.h"
#include "support/watch.h"

namespace lumbra::test {
namespace {

using Clock = std::chrono::steady_clock;

// A calibration file where the backend looks, so that no scan calibrates.
void PutCalibration(const TempDir& dir) {
  RunResult r = RunProgram({"dump"}, dir.path(), nullptr, ScannerEnv("neg"));
  ASSERT_EQ(r.exit_code, 0) << r.output;
  mkdir((dir.path() + "/data").c_str(), 0755);
  mkdir((dir.path() + "/data/lumbra").c_str(), 0755);
  dir.Write("data/lumbra/calibration.cal", ReadFile(dir.path() + "/-Lumbra.cal"));
}

// Under AddressSanitizer the preloaded runtime would report the leaks of the
// frontend itself (a Python interpreter, saned) as the test's; the backend's
// own are checked under scanimage.
std::vector<std::string> NoFrontendLeakChecks(std::vector<std::string> env) {
  if (*LUMBRA_SANE_PRELOAD) env.push_back("ASAN_OPTIONS=exitcode=86:detect_leaks=0");
  return env;
}

// python3-sane's multi_scan() starts and reads images until sane_start says
// there are no more documents: with infrared, the colour picture and the
// infrared one (grey in all three colours), and then it ends.
TEST(PythonSane, MultiScanWithInfraredGetsBothPicturesAndEnds) {
  TempDir dir, config;
  config.Write("dll.conf", "lumbra\n");
  ASSERT_NO_FATAL_FAILURE(PutCalibration(dir));
  const char* script = R"(
import sane
sane.init()
dev = sane.open('lumbra:scanner')
dev.infrared = True
dev.resolution = 300
dev.depth = 8
dev.br_x = 35.0
for image in dev.multi_scan():
    r, g, b = image.split()
    grey = r.tobytes() == g.tobytes() == b.tobytes()
    print(image.mode, image.size[0], image.size[1], 'grey' if grey else 'colour', flush=True)
print('end')
dev.close()
sane.exit()
)";
  unsetenv("LD_LIBRARY_PATH");
  RunResult r = RunChild({LUMBRA_SYSTEM_PYTHON3, "-c", script}, dir.path(),
                         NoFrontendLeakChecks(FrontendEnv(config.path(), dir.path() + "/data",
                                                          ScannerEnv("pos"))));
  ASSERT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(r.output, "RGB 414 300 colour\nRGB 414 300 grey\nend\n") << r.error;
}

// A free address of the loopback for saned: 127.x.y.z with port 6566 (the
// net backend of Debian knows no other port) unused, so that the test
// stays apart from any other saned on the machine.
std::string FreeLoopbackAddress() {
  std::mt19937 rng(static_cast<uint32_t>(getpid()) * 2654435761u ^
                   static_cast<uint32_t>(Clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string address = "127." + std::to_string(rng() % 254 + 1) + "." +
                                std::to_string(rng() % 256) + "." +
                                std::to_string(rng() % 254 + 1);
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(6566);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (free) return address;
  }
  return "";
}

bool Listening(const std::string& address) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(6566);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// The processes whose parent is pid.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* e = readdir(proc)) {
    const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
    if (p <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces, so read after ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid && state != "Z") children.push_back(p);
  }
  closedir(proc);
  return children;
}

// Waits until pid has no living child; whether it came to that in limit_s.
bool NoChildrenWithin(pid_t pid, double limit_s) {
  const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
  while (!Children(pid).empty()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class Saned : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("LD_LIBRARY_PATH");
    ASSERT_NO_FATAL_FAILURE(PutCalibration(dir_));
    address_ = FreeLoopbackAddress();
    ASSERT_FALSE(address_.empty()) << "no free address on the loopback";
    server_.Write("dll.conf", "lumbra\n");
    server_.Write("saned.conf", "127.0.0.0/8\n");
    client_.Write("dll.conf", "net\n");
    client_.Write("net.conf", "connect_timeout = 20\n" + address_ + "\n");
    log_ = dir_.path() + "/vscan.log";
    // The bus at a rate that makes a frame's read take a second or two, so
    // that a cancel lands in it.
    const std::vector<std::string> env = NoFrontendLeakChecks(FrontendEnv(
        server_.path(), dir_.path() + "/data",
        ScannerEnv("neg", {"VSCAN_BUS_RATE=1000000", "VSCAN_LOG=" + log_})));
    const std::string out = dir_.path() + "/saned.txt";
    saned_ = fork();
    ASSERT_GE(saned_, 0);
    if (saned_ == 0) {
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execlp("saned", "saned", "-l", "-e", "-d", "2", "-b", address_.c_str(), "-p", "6566",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (!Listening(address_) && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Listening(address_)) << ReadFile(out);
  }
  void TearDown() override {
    if (saned_ <= 0) return;
    // Each client's saned has ended with it: nothing is left behind.
    EXPECT_TRUE(NoChildrenWithin(saned_, 10 * TestSlowdown()))
        << "saned still serves a client: " << ReadFile(dir_.path() + "/saned.txt");
    for (pid_t p : Children(saned_)) kill(p, SIGKILL);  // none, unless the test failed
    kill(saned_, SIGTERM);
    int status;
    waitpid(saned_, &status, 0);
    const std::string said = ReadFile(dir_.path() + "/saned.txt");
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
  }

  std::string Device() const { return "net:" + address_ + ":lumbra:scanner"; }
  std::vector<std::string> ClientEnv() const { return {"SANE_CONFIG_DIR=" + client_.path()}; }
  RunResult Scan(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"scanimage", "-d", Device()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, dir_.path(), ClientEnv());
  }

  TempDir dir_, server_, client_;
  std::string address_, log_;
  pid_t saned_ = -1;
};

TEST_F(Saned, ScansCancelsInTheMiddleAndScansAgain) {
  RunResult r = Scan({"--preview=yes", "--format=tiff", "-o", "preview.tif"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(ReadTiff(dir_.path() + "/preview.tif").width, 236u);
  r = Scan({"--resolution", "300", "--format=tiff", "-o", "frame.tif"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(ReadTiff(dir_.path() + "/frame.tif").width, 442u);
  ASSERT_TRUE(NoChildrenWithin(saned_, 10 * TestSlowdown()));

  // A frame scan, Ctrl+C once the scanner reads the frame: scanimage's
  // handler cancels through the net backend, saned cancels the backend.
  std::ofstream(log_, std::ios::trunc).close();
  const std::string err = dir_.path() + "/stderr.txt";
  const InterruptedScan cut = InterruptScanimage(
      dir_.path(), ClientEnv(), {"-d", Device(), "--format=tiff", "-o", "cut.tif"}, err, log_,
      20 * TestSlowdown());
  ASSERT_TRUE(cut.reading) << ReadFile(log_).substr(0, 2000);
  ASSERT_TRUE(cut.ended) << "scanimage hangs after Ctrl+C: " << ReadFile(err);
  EXPECT_TRUE(WIFEXITED(cut.status) && WEXITSTATUS(cut.status) != 0) << ReadFile(err);
  // saned's child for that client ends too, rather than waiting in accept().
  EXPECT_TRUE(NoChildrenWithin(saned_, 10 * TestSlowdown()));
  // The scanner was left as every scan leaves it: unit released.
  const std::string text = ReadFile(log_);
  EXPECT_NE(text.find("cmd 17 ", text.rfind("cmd 28 ")), std::string::npos);

  r = Scan({"--preview=yes", "--format=tiff", "-o", "after.tif"});
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(ReadTiff(dir_.path() + "/after.tif").width, 236u);
}

}  // namespace
}  // namespace lumbra::test
