// What liblumbra.so offers a host: the functions of the host interface by
// their plain names, declared by the public header, and nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/run.h"

namespace lumbra::test {
namespace {

// Sixteen names make up the whole interface: the first test fails on any exported name not listed
// here, the second on any listed name not exported, and the third on any difference from what the
// header declares.
const std::set<std::string> kInterface = {
    "LUM_BOJ",          "LUM_EOJ",          "LUM_Process",       "LUM_ProcessWord",
    "LUM_Tune",         "LUM_NegTune",      "LUM_Thumbnail",     "LUM_Scan",
    "lumk_DumpCalInfo", "lumk_LoadCalInfo", "lumk_GetHolderType", "LUM_GetHandles",
    "LUM_SetHandles",   "LUM_GlobalsLoc",   "LUM_SetCallback",   "LUM_SetAbort"};

std::set<std::string> ExportedNames() {
  // nm -D --defined-only lists the dynamic symbols the library defines itself, not those it
  // imports. A failed run is only recorded, so the set built from its output may come back empty.
  RunResult r = RunChild({"nm", "-D", "--defined-only", BuildPath("liblumbra.so")}, "/");
  EXPECT_EQ(r.exit_code, 0) << r.error;
  std::set<std::string> names;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name", with versioned names as name@@VERSION.
    std::istringstream fields(line);
    std::string address, type, name;
    // Lines with fewer than three fields are skipped. A name with no '@' makes find return npos,
    // and substr then keeps the name whole.
    if (fields >> address >> type >> name) names.insert(name.substr(0, name.find('@')));
  }
  return names;
}

std::string Join(const std::set<std::string>& names) {
  std::string s;
  // Names are joined with single spaces and none in front: {"a", "b"} gives "a b", and an empty
  // set gives "".
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

TEST(Exports, NothingButTheInterface) {
  std::set<std::string> extra;
  for (const std::string& name : ExportedNames())
    if (!kInterface.count(name)) extra.insert(name);
  EXPECT_TRUE(extra.empty()) << "exported but not part of the interface: " << Join(extra);
}

TEST(Exports, EveryFunctionOfTheInterface) {
  const std::set<std::string> names = ExportedNames();
  std::set<std::string> missing;
  for (const std::string& name : kInterface)
    if (!names.count(name)) missing.insert(name);
  EXPECT_TRUE(missing.empty()) << "not exported: " << Join(missing);
}

TEST(Exports, TheHeaderDeclaresTheInterface) {
  std::ifstream header(SourcePath("include/lumbra.h"));
  ASSERT_TRUE(header);
  std::set<std::string> declared;
  // Declarations start their line: "LUMBRA_EXPORT type name(arguments);".
  std::string line;
  while (std::getline(header, line)) {
    if (line.rfind("LUMBRA_EXPORT ", 0) != 0) continue;
    // The name is the identifier just before '(', with any spaces between them skipped. In
    // "LUMBRA_EXPORT int LUM_Tune (int);", end steps back over the space and begin steps back to
    // the L.
    size_t end = line.find('(');
    while (end != std::string::npos && end > 0 && line[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) || line[begin - 1] == '_'))
      --begin;
    if (end != std::string::npos) declared.insert(line.substr(begin, end - begin));
  }
  EXPECT_EQ(declared, kInterface);
}

TEST(Exports, SonameAndVersion) {
  RunResult r = RunChild({"objdump", "-p", BuildPath("liblumbra.so")}, "/");
  ASSERT_EQ(r.exit_code, 0) << r.error;
  // The major version is LUMBRA_VERSION up to its first dot, so "2.5.1" gives "2". The SONAME must
  // carry only that part.
  const std::string major = std::string(LUMBRA_VERSION).substr(0, std::string(LUMBRA_VERSION).find('.'));
  std::istringstream words(r.output);
  std::string word, soname;
  // objdump -p prints SONAME with the name as the next word. Without such a line, soname stays
  // empty and the check after the loop fails.
  while (words >> word)
    if (word == "SONAME") words >> soname;
  EXPECT_EQ(soname, "liblumbra.so." + major) << r.output;
  // readlink writes no terminating NUL, so the buffer starts zeroed and one byte is held back. A
  // result above zero also shows that the name is a symbolic link.
  char target[256] = {};
  ASSERT_GT(readlink(BuildPath("liblumbra.so." + major).c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), "liblumbra.so." LUMBRA_VERSION);
}

}  // namespace
}  // namespace lumbra::test
