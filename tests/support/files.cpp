/*
 * Finds files in the build and source folders, reads files and folders, polls a path until it
 * appears or disappears, counts substrings, and gives each test a temporary folder that is removed
 * with it.
 */
#include "support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumbra::test {

std::string BuildPath(const std::string& name) {
  const char* dir = std::getenv("LUMBRA_BUILD_DIR");
  // When the variable is unset or empty, the folder fixed at compile time is used instead.
  return std::string(dir && *dir ? dir : LUMBRA_BUILD_DIR) + "/" + name;
}

std::string SourcePath(const std::string& name) { return std::string(LUMBRA_SOURCE_DIR) + "/" + name; }

bool Exists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A stream that failed to open yields no characters, so the result is empty.
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  // directory_iterator throws when the folder cannot be opened, and it skips "." and "..".
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

bool WaitUntilExists(const std::string& path, bool exists, int limit_s) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
  // The check runs every 20 ms and the deadline is tested only after a miss, so a limit of 0 still
  // checks once.
  while (Exists(path) != exists) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

bool WaitGone(const std::string& path, int limit_s) { return WaitUntilExists(path, false, limit_s); }

bool WaitExists(const std::string& path, int limit_s) { return WaitUntilExists(path, true, limit_s); }

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // The search resumes one character after each match, so "aa" in "aaa" counts 2; an empty piece
  // counts text.size()+1.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/lumbra-test-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a removal failure from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return p;
}

}  // namespace lumbra::test
