// The pause the user sees after a frame has been read: a whole frame scan on
// the virtual scanner (through its USB library, an unlimited bus and
// LUMBRA_TIME_SCALE=100) timed from the return of the last READ to the
// TIFF under its name, which it gets only once it is on the disk
// ("scan-latency"); and lumbra-convert of the frame's raw file as a program
// run from start to exit ("convert", which makes the picture reach the disk
// the same way). Beside them: a sequential write of
// the picture's bytes to the same folder, without and with fsync. Each
// repetition runs a whole frame scan; the run takes a few minutes. The files
// go to a fresh folder in the current directory (or in TIFF_BENCH_DIR).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "lumbra.h"
#include "transport/exchange.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 16-bit picture of a frame: 5,888 pixels by 4,000 rows.
constexpr size_t kPictureBytes = size_t{5888} * 4000 * 6;
constexpr uint8_t kOpRead = 0x28;

std::string Folder(const char* path) {
  std::string p(path);
  return p.substr(0, p.rfind('/') + 1);
}

// The programs and libraries of the build folder sit beside this one.
std::string BuildPath(const char* name) {
  static const std::string dir = Folder(std::filesystem::read_symlink("/proc/self/exe").c_str());
  return dir + name;
}

// Times taken on the scan's own threads: the reader thread's READs and the
// operation's progress callback.
lumbra::ExchangeFunction carrier = nullptr;
std::atomic<int64_t> last_read_ns{0};
std::atomic<int64_t> tiff_closed_ns{0};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

int TimedExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                  int data_length) {
  const int result = carrier(cdb, cdb_length, direction, data, data_length);
  if (cdb[0] == kOpRead) last_read_ns.store(Now(), std::memory_order_relaxed);
  return result;
}

void OnProgress(void* record) {
  const auto* p = static_cast<const LumbraProgress*>(record);
  if (p->value == -1 && std::strncmp(p->text, "** File ", 8) == 0)
    tiff_closed_ns.store(Now(), std::memory_order_relaxed);
}

bool StartJob() {
  static bool started = false;
  if (started) return true;
  setenv("LUMBRA_USBFS", "/nonexistent", 1);
  setenv("LUMBRA_ASPI", "/nonexistent/libaspi_sg.so", 1);
  setenv("LUMBRA_LIBUSB", BuildPath("libvscan_usb.so").c_str(), 1);
  setenv("LUMBRA_TIME_SCALE", "100", 1);
  setenv("VSCAN_STARTUP_MS", "0", 1);
  setenv("VSCAN_HOLDER", "neg", 1);
  unsetenv("VSCAN_BUS_RATE");
  if (chdir(bench::ScratchFolder().c_str()) != 0) return false;
  LUM_SetHandles(-1, -1, -1);  // no messages, no keys
  if (LUM_BOJ() != 0) return false;
  LUM_SetCallback(&OnProgress);
  carrier = lumbra::ExecScsi;
  lumbra::ExecScsi = &TimedExchange;
  started = true;
  return true;
}

void RemovePictures() {
  for (const auto& entry : std::filesystem::directory_iterator(bench::ScratchFolder()))
    if (entry.path().extension() == ".tif") std::filesystem::remove(entry.path());
}

void BM_ScanLatency(benchmark::State& state) {
  if (!StartJob()) {
    state.SkipWithError("no virtual scanner");
    return;
  }
  for (auto _ : state) {
    RemovePictures();
    last_read_ns = 0;
    tiff_closed_ns = 0;
    if (LUM_Scan("-Scan000+.tif", 0, 0) != 0 || tiff_closed_ns == 0) {
      state.SkipWithError("scan failed");
      break;
    }
    state.SetIterationTime((tiff_closed_ns - last_read_ns) * 1e-9);
  }
  RemovePictures();
}

// The raw file of one frame scan, made once.
bool MakeRawFile() {
  static bool made = false;
  if (made) return true;
  if (!StartJob()) return false;
  LUM_ProcessWord("raw");
  const int result = LUM_Scan("-Scan000+.tif", 0, 0);
  LUM_ProcessWord("raw-");
  RemovePictures();
  made = result == 0 && access("-Raw0000.dat", F_OK) == 0;
  return made;
}

void BM_Convert(benchmark::State& state) {
  if (!MakeRawFile()) {
    state.SkipWithError("no raw file");
    return;
  }
  const std::string program = BuildPath("lumbra-convert");
  for (auto _ : state) {
    RemovePictures();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(program.c_str(), "lumbra-convert", "-Conv000+.tif", "-Raw0000.dat",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("lumbra-convert failed");
      break;
    }
    state.SetIterationTime(took.count());
  }
  RemovePictures();
}

// The yardstick: the picture's bytes written front to back in 1 MiB pieces,
// then (argument 1) made to reach the disk, as lumbra-convert does.
void BM_SequentialWrite(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kPictureBytes);
    uint32_t x = 1;
    for (auto& v : b) v = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return b;
  }();
  const std::string path = bench::ScratchFolder() + "/sequential.dat";
  for (auto _ : state) {
    std::remove(path.c_str());
    const auto start = Clock::now();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("create failed");
      break;
    }
    for (size_t done = 0; done < bytes.size(); done += size_t{1} << 20) {
      const size_t n = std::min(size_t{1} << 20, bytes.size() - done);
      if (std::fwrite(bytes.data() + done, 1, n, f) != n) state.SkipWithError("write failed");
    }
    if (state.range(0)) {
      std::fflush(f);
      fsync(fileno(f));
    }
    std::fclose(f);
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
  }
  std::remove(path.c_str());
}

BENCHMARK(BM_SequentialWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_ScanLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)
    ->Repetitions(bench::kRepetitions)->DisplayAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Times: the pause's over the sequential write's.
  const int result = bench::RunWithRatiosInFolder(
      argc, argv,
      {{"scan-latency/sequential-write+fsync", "BM_ScanLatency", "BM_SequentialWrite/1"},
       {"convert/sequential-write+fsync", "BM_Convert", "BM_SequentialWrite/1"}});
  LUM_EOJ();
  return result;
}
