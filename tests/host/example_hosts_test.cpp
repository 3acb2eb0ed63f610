// The two example hosts, run against the virtual scanner: what a host sees of
// the record, the progress callback, the abort and the handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lumbra.h"
#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

struct HostKind {
  const char* name;
  bool python;
};

void PrintTo(const HostKind& kind, std::ostream* os) { *os << kind.name; }

// One run of an example host, with its report taken apart.
struct HostRun {
  RunResult child;
  std::map<std::string, std::string> results;  // "host: KEY rest"
  struct Event {
    std::string title, text;
    int value;  // -1 stage, 0..100, or the end value
  };
  std::vector<Event> events;
  long thumb_size = -1;  // of the thumbnail the host wrote, -1 when none

  // The host's report without its bars, for failure messages.
  std::string Report() const {
    std::string report, line;
    std::istringstream lines(child.error);
    while (std::getline(lines, line))
      if (line.find('[') == std::string::npos) report += line + "\n";
    return Excerpt(report);
  }

  std::vector<Event> Of(const std::string& title) const {
    std::vector<Event> v;
    for (const Event& e : events)
      if (e.title == title) v.push_back(e);
    return v;
  }
};

// Extra environment a host needs under this build's sanitizers, or the
// reason why it cannot run under them.
std::string SanitizerEnvironment(const HostKind& kind, std::vector<std::string>* env) {
  const std::string sanitizers = LUMBRA_SANITIZERS;
  if (!kind.python || sanitizers.empty()) return "";
  if (sanitizers.find("thread") != std::string::npos)
    return "the Python host does not run under ThreadSanitizer";
  if (sanitizers.find("address") != std::string::npos) {
    // The interpreter is not instrumented: its runtime must come first.
    RunResult r = RunChild({LUMBRA_C_COMPILER, "-print-file-name=libasan.so"}, "/");
    std::string runtime = r.output.substr(0, r.output.find('\n'));
    EXPECT_EQ(r.exit_code, 0) << r.error;
    EXPECT_NE(runtime.find('/'), std::string::npos) << "no AddressSanitizer runtime: " << r.output;
    env->push_back("LD_PRELOAD=" + runtime);
    const char* options = std::getenv("ASAN_OPTIONS");
    // The interpreter keeps its memory to the end on purpose.
    env->push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0");
  }
  return "";
}

// The host's lines: "host: KEY rest", "== title: text" (or "== title"),
// "  [###   ]  42%" and "-- title ended (101)".
void Parse(HostRun* run) {
  std::string title;
  std::string err = run->child.error;
  for (char& c : err)
    if (c == '\r') c = '\n';
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t bar = line.find_first_not_of(' ');
    if (line.rfind("host: ", 0) == 0) {
      std::string rest = line.substr(6);
      size_t space = rest.find(' ');
      run->results.emplace(rest.substr(0, space),
                           space == std::string::npos ? "" : rest.substr(space + 1));
    } else if (line.rfind("== ", 0) == 0) {
      std::string rest = line.substr(3);
      size_t colon = rest.find(": ");
      title = rest.substr(0, colon);
      run->events.push_back({title, colon == std::string::npos ? "" : rest.substr(colon + 2), -1});
    } else if (line.rfind("-- ", 0) == 0 && line.find(" ended (") != std::string::npos) {
      size_t ended = line.rfind(" ended (");
      run->events.push_back({line.substr(3, ended - 3), "", std::atoi(line.c_str() + ended + 8)});
    } else if (bar != std::string::npos && line[bar] == '[' && line.back() == '%') {
      run->events.push_back({title, "", std::atoi(line.c_str() + line.find(']') + 1)});
    }
  }
}

class ExampleHost : public ::testing::TestWithParam<HostKind> {
 protected:
  void SetUp() override {
    // An interpreter that is not instrumented cannot carry ThreadSanitizer:
    // no part of this build is missing, the combination does not exist.
    std::string reason = SanitizerEnvironment(GetParam(), &env_);
    if (!reason.empty()) GTEST_SKIP() << reason;
    const std::vector<std::string> scanner = FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"});
    env_.insert(env_.end(), scanner.begin(), scanner.end());
  }

  HostRun Run(const std::vector<std::string>& options) {
    std::vector<std::string> argv;
    if (GetParam().python) {
      argv = {LUMBRA_PYTHON3, SourcePath("examples/python_host.py")};
    } else {
      argv = {BuildPath("c_host")};
    }
    argv.push_back("--library");
    argv.push_back(BuildPath("liblumbra.so"));
    argv.insert(argv.end(), options.begin(), options.end());
    TempDir dir;
    HostRun run;
    RunOptions o;
    o.args = argv;
    o.dir = dir.path();
    o.env = env_;
    o.no_scanner = true;  // the virtual scanner of env_ only
    o.stderr_apart = true;
    o.limits = ReportingRun();  // the host draws the progress as it goes
    run.child = lumbra::test::Run(o);
    Parse(&run);
    struct stat st;
    if (stat((dir.path() + "/host-thumb00.tif").c_str(), &st) == 0) run.thumb_size = st.st_size;
    return run;
  }

  std::vector<std::string> env_;
};

// Within each stage the percentages only rise; the thumbnail's stages come in
// their order and the operation ends with 101.
TEST_P(ExampleHost, DrawsItsOwnProgressAndAbortsAFrameScan) {
  HostRun run = Run({});
  SCOPED_TRACE(run.Report());
  EXPECT_EQ(run.results["LUM_BOJ"], "0");
  ASSERT_TRUE(run.results.count("LUM_GlobalsLoc"));
  EXPECT_EQ(run.results["LUM_GlobalsLoc"], run.results["LUM_SetCallback"]);
  EXPECT_EQ(run.results["size"], "229484");

  EXPECT_EQ(run.results["LUM_Thumbnail"], "0");
  EXPECT_GT(run.thumb_size, 0);
  std::vector<std::string> stages;
  int percentages = 0, last = -1;
  for (const HostRun::Event& e : run.Of("Thumbnail")) {
    if (e.value == -1) {
      if (e.text.rfind("Waiting for lamp", 0) != 0) stages.push_back(e.text);
      last = -1;
    } else if (e.value <= 100) {
      EXPECT_GT(e.value, last) << "in stage " << (stages.empty() ? "" : stages.back());
      last = e.value;
      ++percentages;
    }
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"", "Reading", "Processing",
                                              "** File host-thumb00.tif created"}));
  EXPECT_GT(percentages, 10);
  ASSERT_FALSE(run.Of("Thumbnail").empty());
  EXPECT_EQ(run.Of("Thumbnail").back().value, 101);

  // The host cleared show_progress: no in-place lines on the output handle,
  // the other messages still there.
  const std::string& out = run.child.output;
  EXPECT_EQ(out.find("Reading "), std::string::npos) << out;
  EXPECT_EQ(out.find("Waiting for lamp"), std::string::npos) << out;
  EXPECT_EQ(out.find("line = "), std::string::npos) << out;
  EXPECT_NE(out.find("** File host-thumb00.tif created\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("--Token: continue\r\n"), std::string::npos) << out;
  // The thumbnail was taken uncalibrated; the program's hint is for a person
  // at its terminal, never for a host.
  EXPECT_EQ(run.child.error.find("not calibrated"), std::string::npos) << run.child.error;
  EXPECT_EQ(out.find("not calibrated"), std::string::npos) << out;

  EXPECT_EQ(run.results["LUM_ProcessWord"], "0");
  EXPECT_EQ(run.results["LUM_EOJ"], "0");

  EXPECT_EQ(run.child.exit_code, 0);
  EXPECT_TRUE(run.results.count("abort"));
  EXPECT_EQ(run.results["LUM_Scan"], "1");
  // The abort came with the first percentage: the scan ended without its
  // file, and said so to the callback.
  const std::vector<HostRun::Event> frame = run.Of("Scan frame 1");
  ASSERT_FALSE(frame.empty());
  for (const HostRun::Event& e : frame) EXPECT_NE(e.text.rfind("** File", 0), 0u) << e.text;
  EXPECT_EQ(out.find("-Scan000.tif"), std::string::npos) << out;
  EXPECT_GE(frame.back().value, 101);
}

TEST_P(ExampleHost, ShowProgressKeepsTheConsoleLines) {
  HostRun run = Run({"--console-progress"});
  SCOPED_TRACE(run.Report());
  EXPECT_EQ(run.results["LUM_Thumbnail"], "0");
  EXPECT_NE(run.child.output.find("Reading 50%\r"), std::string::npos);
  EXPECT_NE(run.child.output.find("line =  100\r"), std::string::npos);
  // The callback hears of the percentages either way.
  int percentages = 0;
  for (const HostRun::Event& e : run.Of("Thumbnail")) percentages += e.value >= 0 && e.value <= 100;
  EXPECT_GT(percentages, 10);
}

TEST_P(ExampleHost, NullOutputWritesNothingWithTheSameResults) {
  HostRun loud = Run({});
  HostRun silent = Run({"--silent"});
  SCOPED_TRACE(silent.Report());
  // Only the transport's own lines, on the standard output stream, remain;
  // every message of the output handle ends in "\r" or "\r\n".
  EXPECT_EQ(silent.child.output.find('\r'), std::string::npos) << silent.child.output;
  EXPECT_EQ(silent.child.output.find("--Token"), std::string::npos) << silent.child.output;
  EXPECT_NE(loud.child.output.find("--Token: continue\r\n"), std::string::npos) << loud.child.output;

  EXPECT_EQ(silent.child.exit_code, loud.child.exit_code);
  for (const char* key : {"LUM_BOJ", "size", "LUM_Thumbnail", "LUM_Scan", "LUM_ProcessWord",
                          "LUM_EOJ"})
    EXPECT_EQ(silent.results[key], loud.results[key]) << key;
  EXPECT_GT(silent.thumb_size, 0);
  EXPECT_EQ(silent.thumb_size, loud.thumb_size);
  // The same stages and ends, whatever the lamp wait counted.
  auto outline = [](const HostRun& run) {
    std::vector<std::string> v;
    for (const HostRun::Event& e : run.events)
      if (e.value != -1 ? e.value > 100 : e.text.rfind("Waiting for lamp", 0) != 0)
        v.push_back(e.title + "|" + e.text + "|" + std::to_string(e.value));
    return v;
  };
  EXPECT_EQ(outline(silent), outline(loud));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExampleHost,
                         ::testing::Values(HostKind{"C", false}, HostKind{"Python", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Python host's own declaration of the record against the header's.
TEST(PythonHost, DeclaresTheHeaderLayout) {
  RunResult r = RunChild({LUMBRA_PYTHON3, SourcePath("examples/python_host.py"), "--layout"}, "/");
  ASSERT_EQ(r.exit_code, 0) << r.error;
  std::map<std::string, long> python;
  std::istringstream lines(r.output);
  std::string name;
  long offset;
  while (lines >> name >> offset) python[name] = offset;

#define FIELD(f) {#f, offsetof(LumbraGlobals, f)}
  const std::map<std::string, size_t> header = {
      FIELD(size), FIELD(show_progress), FIELD(step), FIELD(testing), FIELD(neg_mode), FIELD(ae),
      FIELD(raw), FIELD(tif), FIELD(export_), FIELD(dark), FIELD(film_status), FIELD(lamp),
      FIELD(scan_mode), FIELD(window), FIELD(max_transfer), FIELD(data_event), FIELD(gain),
      FIELD(offset), FIELD(shutter), FIELD(in_bits), FIELD(boost), FIELD(speed),
      FIELD(frame_setting), FIELD(debug_stack), FIELD(max_shutter), FIELD(ae_speed),
      FIELD(first_sample), FIELD(scan_record), FIELD(pixel_cal), FIELD(out8), FIELD(out8i),
      FIELD(out_table), FIELD(current_dir), FIELD(raw_name), FIELD(scan_name), FIELD(thumb_name),
      FIELD(progress), FIELD(progress.title), FIELD(progress.text), FIELD(progress.value),
      FIELD(progress.callback), {"sizeof", sizeof(LumbraGlobals)}};
#undef FIELD
  ASSERT_EQ(python.size(), header.size()) << r.output;
  for (const auto& [field, at] : header) {
    ASSERT_TRUE(python.count(field)) << field;
    EXPECT_EQ(python[field], static_cast<long>(at)) << field;
  }
}

}  // namespace
}  // namespace lumbra::test
