// Loading a library at run time and looking up its functions by name.
#pragma once

namespace lumbra::platform {

void* LibraryLoad(const char* name);  // null when it cannot be loaded
void* LibrarySymbol(void* library, const char* name);  // null when absent
void LibraryFree(void* library);
// The loader's text for the last failure, for messages.
const char* LibraryError();

}  // namespace lumbra::platform
