#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace lumbra::platform {

void* LibraryLoad(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* LibraryLoadBesideProgram(const char* name) {
  if (!name) return nullptr;
  if (!std::strchr(name, '/')) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      std::string path(exe, static_cast<size_t>(n));
      path.erase(path.rfind('/') + 1);
      if (void* library = LibraryLoad((path + name).c_str())) return library;
    }
  }
  return LibraryLoad(name);
}

void* LibrarySymbol(void* library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

void LibraryFree(void* library) {
  if (library) dlclose(library);
}

const char* LibraryError() {
  const char* e = dlerror();
  return e ? e : "";
}

}  // namespace lumbra::platform
