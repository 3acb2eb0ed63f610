// Loading a library at run time and looking up its functions by name.
#pragma once

namespace lumbra::platform {

void* LibraryLoad(const char* name);  // null when it cannot be loaded
// A bare file name is tried first in the running program's folder, then
// through the loader path; a name with a '/' is loaded as it is.
void* LibraryLoadBesideProgram(const char* name);
void* LibrarySymbol(void* library, const char* name);  // null when absent
void LibraryFree(void* library);
// The loader's text for the last failure, for messages.
const char* LibraryError();

}  // namespace lumbra::platform
