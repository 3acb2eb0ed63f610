// The scripted ASPI managers of aspi_fake_manager.cpp, loaded by the test
// before the carrier loads them, so that the test can script them.
#pragma once
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "transport/aspi_api.h"

namespace lumbra::test {

inline std::string BuildFile(const std::string& name) {
  const char* dir = std::getenv("LUMBRA_BUILD_DIR");
  return std::string(dir ? dir : LUMBRA_BUILD_DIR) + "/" + name;
}

// The fake exporting both entry points, kept loaded for the whole process.
struct FakeManager {
  using ScriptFn = void (*)(uint32_t, int);
  using LastExecFn = void (*)(SRB_ExecSCSICmd*);
  std::string path = BuildFile("libaspi_fake_both.so");
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ScriptFn script = library ? reinterpret_cast<ScriptFn>(dlsym(library, "FakeAspiScript")) : nullptr;
  LastExecFn last_exec =
      library ? reinterpret_cast<LastExecFn>(dlsym(library, "FakeAspiLastExec")) : nullptr;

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
