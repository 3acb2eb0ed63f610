// What a bench run says at a glance: each benchmark runs five times, and after
// the usual table a line of its own per goal gives the ratio of two medians,
// e.g. "consumer-forward/memcpy 0.56". Use RunWithRatios in place of
// benchmark::RunSpecifiedBenchmarks, or RunWithRatiosInFolder for a bench
// that writes files.
#pragma once
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int kRepetitions = 5;

// One line of the summary: label, then top / bottom of the benchmarks' median
// times (benchmark names with their arguments, without the "/real_time" and
// other suffixes Google Benchmark appends). An empty top stands for a fixed
// time of top_time, in the bottom benchmark's time unit.
struct Ratio {
  std::string label;
  std::string top;
  std::string bottom;
  double top_time = 0;
};

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name + Args(run)] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The median real time of a benchmark, or a negative number when it did not run.
  double Median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? -1 : it->second;
  }

 private:
  static std::string Args(const Run& run) {
    return run.run_name.args.empty() ? "" : "/" + run.run_name.args;
  }
  std::map<std::string, double> medians_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  for (const Ratio& r : ratios) {
    const double top = r.top.empty() ? r.top_time : reporter.Median(r.top);
    const double bottom = reporter.Median(r.bottom);
    if (top > 0 && bottom > 0) std::printf("%s %.2f\n", r.label.c_str(), top / bottom);
  }
  return 0;
}

// The yardstick of the speed goals: memcpy of bytes from one buffer into
// another, every round.
inline void CopyBytes(benchmark::State& state, void* to, const void* from, size_t bytes) {
  for (auto _ : state) {
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// A frame's memory for a stage that works in place: the samples as read
// (the bench fills them, then calls Ready), the samples worked on, and the
// target of the yardstick's copy.
struct FrameBuffers {
  explicit FrameBuffers(size_t n)
      : bytes(n), read(new uint8_t[n]), data(new uint8_t[n]), copy(new uint8_t[n]) {}
  // The samples worked on start as read; every page is touched before timing.
  void Ready() {
    std::memcpy(data.get(), read.get(), bytes);
    std::memset(copy.get(), 0, bytes);
  }
  // Puts the samples worked on back as read, for the next round.
  void Restore() { std::memcpy(data.get(), read.get(), bytes); }
  // The yardstick over the frame's bytes.
  void Copy(benchmark::State& state) { CopyBytes(state, copy.get(), data.get(), bytes); }

  size_t bytes;
  std::unique_ptr<uint8_t[]> read, data, copy;
};

// The folder a bench writes its files into: made fresh on first use in the
// current directory (or in TIFF_BENCH_DIR); an absolute path, or empty when
// it cannot be made.
inline const std::string& ScratchFolder() {
  static const std::string dir = [] {
    const char* base = std::getenv("TIFF_BENCH_DIR");
    std::string name = std::string(base ? base : ".") + "/bench-XXXXXX";
    const char* made = mkdtemp(name.data());
    return made ? std::filesystem::absolute(made).string() : std::string();
  }();
  return dir;
}

// RunWithRatios with the scratch folder made before and removed after.
inline int RunWithRatiosInFolder(int argc, char** argv, const std::vector<Ratio>& ratios) {
  if (ScratchFolder().empty()) {
    std::fprintf(stderr, "%s: cannot make a folder for the files\n", argv[0]);
    return 1;
  }
  const int result = RunWithRatios(argc, argv, ratios);
  std::error_code ec;
  std::filesystem::remove_all(ScratchFolder(), ec);
  return result;
}

}  // namespace bench
