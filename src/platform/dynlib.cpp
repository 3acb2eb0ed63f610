#include "platform/dynlib.h"

#include <dlfcn.h>

namespace lumbra::platform {

void* LibraryLoad(const char* name) { return name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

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
