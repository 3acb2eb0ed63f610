// Libraries of the build folder loaded as a program loads them: with dlopen,
// by their exported names. ASPI managers get their two entry points and a
// way to wait for an execute request.
#pragma once
#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "transport/aspi_api.h"

namespace lumbra::test {

// Loaded once for the whole process (RTLD_LOCAL) and kept; null when it
// cannot be loaded (dlerror says why).
void* LoadBuildLibrary(const std::string& file);

// The library's function of that name, or null.
template <typename Fn>
Fn Function(void* library, const char* name) {
  return library ? reinterpret_cast<Fn>(dlsym(library, name)) : nullptr;
}

// An ASPI manager's two entry points; null when it cannot be loaded.
struct AspiManager {
  GetASPI32SupportInfoFn support = nullptr;
  SendASPI32CommandFn send = nullptr;
};
AspiManager LoadAspiManager(const std::string& file);

// Sends an execute request that asks for event notification on event, waits
// for the event (at most 10 s) and returns the request's final status; a
// status returned at once must be that status.
uint8_t ExecuteAndWait(const AspiManager& manager, SRB_ExecSCSICmd* srb, int event);

}  // namespace lumbra::test
