// Libraries of the system opened at run time, for what the program can do without.
#ifndef FRAMORA_PLATFORM_SHARED_LIBRARY_H_
#define FRAMORA_PLATFORM_SHARED_LIBRARY_H_

#include <string_view>

#include "platform/result.h"

namespace framora::platform {

// Opens the library `name` of ABI `version` as this system names it: "libNAME.so.VERSION"
// on Linux, "NAME-VERSION.dll" on Windows (from the system's folders only). Answers an
// opaque handle that is never closed (what a library starts may outlive an unload), or the
// system's reason.
Result<void*> open_shared_library(std::string_view name, int version);

// The address of `symbol` in a library open_shared_library() answered, or null.
void* shared_library_symbol(void* library, const char* symbol);

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_SHARED_LIBRARY_H_
