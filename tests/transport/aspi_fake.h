// The scripted ASPI managers of aspi_fake_manager.cpp, loaded by the test
// before the carrier loads them, so that the test can script them.
#pragma once
#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/library.h"
#include "transport/aspi_api.h"

namespace lumbra::test {

// The fake exporting both entry points, kept loaded for the whole process.
struct FakeManager {
  using ScriptFn = void (*)(uint32_t, int);
  using LastExecFn = void (*)(SRB_ExecSCSICmd*);
  std::string path = BuildPath("libaspi_fake_both.so");
  void* library = LoadBuildLibrary("libaspi_fake_both.so");
  ScriptFn script = Function<ScriptFn>(library, "FakeAspiScript");
  LastExecFn last_exec = Function<LastExecFn>(library, "FakeAspiLastExec");

  // Scripts the fake and points the carrier at it.
  void Use(uint32_t support_info, int exec_mode) const {
    script(support_info, exec_mode);
    setenv("LUMBRA_ASPI", path.c_str(), 1);
  }
  SRB_ExecSCSICmd LastExec() const {
    SRB_ExecSCSICmd srb{};
    last_exec(&srb);
    return srb;
  }
};

inline const FakeManager& Fake() {
  static FakeManager fake;
  return fake;
}

}  // namespace lumbra::test
