#include "messages/stop_report.h"

#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/keys.h"
#include "messages/notices.h"
#include "platform/stop_signals.h"

namespace lumbra {

namespace {

// On the operation's thread only.
std::string operation;
std::string stage;
int percent = -1;
std::string files;
unsigned reports = 0;

// The stage texts of the progress as a person names the stage; others are
// taken as they are.
struct StageName {
  const char* text;  // the start of the progress text
  const char* name;
};
constexpr StageName kStageNames[] = {
    {"Waiting for lamp", "the lamp warm-up"},
    {"Waiting for the infrared lamp", "the infrared lamp warm-up"},
    {"Focussing", "focus"},
    {"Exposure pass", "the exposure pass"},
    {"Calc exposure", "the exposure calculation"},
    {"Reading infrared", "the infrared pass"},
    {"Reading pass", "the read of a further pass"},
    {"Reading", "the read"},
    {"Processing", "writing"},
    {"Lamp variation", "the lamp settling"},
};

std::string StageOf(const char* text) {
  for (const StageName& s : kStageNames)
    if (std::strncmp(text, s.text, std::strlen(s.text)) == 0) return s.name;
  // Up to a line end or a value, without trailing blanks, in lower case.
  std::string name(text, std::strcspn(text, "\r\n=("));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

void StopReportBegin(const char* title) {
  operation = title ? title : "";
  stage.clear();
  percent = -1;
  files.clear();
}

void StopReportStage(const char* text) {
  // A file's own line ("** File ... created") names no stage; an empty
  // text only starts the operation.
  if (!text || !*text || std::strncmp(text, "** ", 3) == 0) return;
  const std::string name = StageOf(text);
  if (name != stage) percent = -1;
  stage = name;
}

void StopReportPercent(int value) {
  if (value >= 0 && value <= 100) percent = value;
}

void StopReportFile(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (!files.empty()) files += "; ";
  files += text;
}

const char* StopCause() {
  static char cause[64];
  if (const int sig = platform::StopSignal()) {
    std::snprintf(cause, sizeof cause, "signal %s", strsignal(sig));
    return cause;
  }
  const int32_t flag = abort_flag.load(std::memory_order_relaxed);
  if (flag == kAbortReadError) return "the scanner breaking off the read";
  return EscPressed() ? "Esc" : "an abort request";
}

void StopReportEnd() {
  const int32_t flag = abort_flag.load(std::memory_order_relaxed);
  if (flag == kAbortRequested || flag == kAbortReadError) {
    ++reports;
    std::string where = stage.empty() ? std::string("its start") : stage;
    if (percent >= 0) {
      // snprintf rather than std::to_string, whose digit table the library
      // would export.
      char at[32];
      std::snprintf(at, sizeof at, " at %d %%", percent);
      where += at;
    }
    Notice("%s was stopped by %s during %s: %s", operation.empty() ? "the operation" : operation.c_str(),
           StopCause(), where.c_str(), files.empty() ? "nothing was written" : files.c_str());
  }
  StopReportBegin("");
}

unsigned StopReports() { return reports; }

}  // namespace lumbra
