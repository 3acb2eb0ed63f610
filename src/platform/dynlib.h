// Loading a library at run time and looking up its functions by name.
#pragma once

namespace lumbra::platform {

// A loaded library with one owner, unloaded when the owner goes.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() { Reset(); }

  explicit operator bool() const { return handle_ != nullptr; }
  // The function or object of that name; null when absent or none is loaded.
  void* Symbol(const char* name) const;
  // Unloads the library, if one is held.
  void Reset();

 private:
  friend Library LibraryLoad(const char* name);
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Empty when the library cannot be loaded.
Library LibraryLoad(const char* name);
// A bare file name is tried first in the running program's folder, then
// through the loader path; a name with a '/' is loaded as it is.
Library LibraryLoadBesideProgram(const char* name);
// The loader's text for the last failure, for messages.
const char* LibraryError();

}  // namespace lumbra::platform
