// An install into a staging folder (DESTDIR) under the prefix /usr: the
// program, the library, the header, the pkg-config file, the udev rule and
// the SANE backend with its dll.d entry in SANE's own configuration folder;
// a host built from them alone; and the uninstall target taking every file
// out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

// A host that links the library by name and uses the record before BOJ,
// when it is still all zero.
constexpr const char* kHost = R"(#include <lumbra.h>
#include <stdio.h>
int main(void) {
  LumbraGlobals* g = LUM_GlobalsLoc();
  if (LUM_SetCallback(NULL) != g || g->size != 0) return 1;
  printf("%u\n", (unsigned)sizeof *g);
  return 0;
}
)";

TEST(Install, PutsEverythingAHostNeedsUnderThePrefixAndUninstalls) {
  TempDir prefix;
  const std::string root = prefix.path() + "/usr";
  const std::vector<std::string> staged = {"DESTDIR=" + prefix.path()};
  RunResult r = RunChild({LUMBRA_CMAKE_COMMAND, "--install", BuildPath(""), "--prefix", "/usr"},
                         prefix.path(), staged);
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;

  const std::string libdir = root + "/" LUMBRA_INSTALL_LIBDIR;
  const std::string major = std::string(LUMBRA_VERSION).substr(0, std::string(LUMBRA_VERSION).find('.'));
  for (const std::string& file :
       {root + "/bin/lumbra", libdir + "/liblumbra.so", libdir + "/liblumbra.so." + major,
        libdir + "/liblumbra.so." LUMBRA_VERSION, root + "/include/lumbra.h",
        libdir + "/pkgconfig/lumbra.pc", root + "/lib/udev/rules.d/60-lumbra.rules",
        root + "/" LUMBRA_SANE_BACKEND_DIR "/libsane-lumbra.so.1",
        root + "/share/man/man5/sane-lumbra.5"})
    EXPECT_TRUE(Exists(file)) << file;
  // The SANE dll meta-backend reads every file of dll.d for backend names,
  // in SANE's folder whatever the prefix.
  EXPECT_EQ(ReadFile(prefix.path() + LUMBRA_SANE_CONFIG_DIR "/dll.d/lumbra"), "lumbra\n");

  // The installed program runs on its own.
  r = RunChild({root + "/bin/lumbra", "--version"}, prefix.path());
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_NE(r.output.find(LUMBRA_VERSION), std::string::npos) << r.output;

  // A host compiles and links with what pkg-config says, and runs against
  // the installed library.
  prefix.Write("host.c", kHost);
  const std::vector<std::string> env = {"PKG_CONFIG_PATH=" + libdir + "/pkgconfig",
                                        "LD_LIBRARY_PATH=" + libdir};
  r = RunShell("pkg-config --modversion lumbra", prefix.path(), env);
  EXPECT_EQ(r.output, LUMBRA_VERSION "\n") << r.error;
  std::string sanitize = LUMBRA_SANITIZERS;
  if (!sanitize.empty()) sanitize = "-fsanitize=" + sanitize + " ";
  r = RunShell(std::string(LUMBRA_C_COMPILER) + " " + sanitize +
                   "-Wall -Wextra -o host host.c $(pkg-config --cflags --libs lumbra)",
               prefix.path(), env);
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
  r = RunChild({prefix.path() + "/host"}, prefix.path(), env);
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(r.output, "229484\n");
  // The flags name the prefix it was installed to, not the configured one.
  r = RunShell("pkg-config --cflags lumbra", prefix.path(), env);
  EXPECT_NE(r.output.find(root), std::string::npos) << r.output;

  // The uninstall target takes out every file it put in; the host built
  // here stays.
  r = RunChild({LUMBRA_CMAKE_COMMAND, "--build", BuildPath(""), "--target", "uninstall"},
               prefix.path(), staged);
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(prefix.path()))
    if (!e.is_directory()) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"host", "host.c"}));
}

}  // namespace
}  // namespace lumbra::test
