/*
 * Opens a versioned library as libNAME.so.VERSION through dlopen and finds its symbols with dlsym.
 */
#include "platform/shared_library.h"

#include <string>

#include <dlfcn.h>

namespace framora::platform {

Result<void*> open_shared_library(std::string_view name, int version) {
  const std::string file = "lib" + std::string(name) + ".so." + std::to_string(version);
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    // dlerror() can answer null; the file name is then the whole error text.
    return fail(why != nullptr ? why : file);
  }
  return library;
}

void* shared_library_symbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

}  // namespace framora::platform
