/*
 * Wraps dlopen: each Library owns one handle, closed by Reset or its destructor and handed on by
 * moves, and LibraryError returns the dlerror text.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

namespace lumbra::platform {

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Reset();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* Library::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void Library::Reset() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

Library LibraryLoad(const char* name) {
  // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
  // rather than at a later call.
  return Library(name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr);
}

Library LibraryLoadBesideProgram(const char* name) {
  if (!name) return Library();
  if (!std::strchr(name, '/')) {
    char exe[4096];
    // readlink writes no terminator, so the string is built from its count n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      std::string path(exe, static_cast<size_t>(n));
      // Keeps the folder with its slash, so /opt/app/run becomes /opt/app/ before name is
      // appended.
      path.erase(path.rfind('/') + 1);
      if (Library library = LibraryLoad((path + name).c_str())) return library;
    }
  }
  return LibraryLoad(name);
}

const char* LibraryError() {
  const char* e = dlerror();
  return e ? e : "";
}

}  // namespace lumbra::platform
