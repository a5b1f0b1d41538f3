#include "platform/shared_library.h"

#include <string>

#include "platform/win32.h"

namespace framora::platform {

Result<void*> open_shared_library(std::string_view name, int version) {
  const std::string file = std::string(name) + "-" + std::to_string(version) + ".dll";
  // The system's folders only: never a DLL planted beside the program or in the current
  // folder.
  const HMODULE library =
      ::LoadLibraryExW(win32::wide(file).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return fail(file + ": " + win32::message_of(::GetLastError()));
  return reinterpret_cast<void*>(library);
}

void* shared_library_symbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace framora::platform
