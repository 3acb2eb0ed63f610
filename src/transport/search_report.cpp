/*
 * Collects, in one file-wide report, the lines a device search notes and the first device file it
 * was refused, then lists them all in NoticeSearch when no scanner was found; SearchReset empties
 * the report for a new search.
 */
#include "transport/search_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "messages/notices.h"

namespace lumbra {

namespace {

struct Report {
  std::vector<std::string> lines;
  std::string denied;  // the first refused device file
};
Report report;

}  // namespace

void SearchReset() { report = Report{}; }

void SearchNote(const char* format, ...) {
  // With notices off nothing is collected, so NoticeSearch then lists no lines.
  if (!NoticesShown()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  // A line longer than 511 characters is kept cut short; only a formatting error drops it.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // An identical line is kept once, however often a search round notes it.
  if (std::find(report.lines.begin(), report.lines.end(), text) == report.lines.end())
    report.lines.emplace_back(text);
}

void SearchDenied(const char* path) {
  // Later refusals never replace the first.
  if (report.denied.empty() && path) report.denied = path;
}

void NoticeSearch() {
  Notice("no scanner found; searched:");
  for (const std::string& line : report.lines) Notice("  %s", line.c_str());
  if (!report.denied.empty())
    Notice("permission to open %s was refused: install the udev rule udev/60-lumbra.rules "
           "(cmake --install puts it into lib/udev/rules.d), re-plug the scanner, and join the "
           "group scanner (usermod -aG scanner $USER, then log in again)",
           report.denied.c_str());
}

}  // namespace lumbra
