// Windows: no error dialog may stop the program or a child it starts (a missing DLL, a
// crash), and the console shows the program's UTF-8 text as UTF-8. Writes past a size limit
// already fail with an error here (ERROR_FILE_TOO_LARGE), as set_up_process() makes them do
// on Linux.
#include "platform/process_setup.h"

#include "platform/win32.h"

// After windows.h, which it needs.
#include <shellapi.h>

namespace framora::platform {

void set_up_process() {
  // Inherited by every child this process starts.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  // The C runtime's argv holds the arguments in the ANSI code page, which loses every
  // character outside it: the wide command line holds them all.
  int count = 0;
  wchar_t** wide_argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide_argv == nullptr) {
    arguments.assign(argv, argv + argc);
    return arguments;
  }
  for (int i = 0; i < count; ++i) arguments.push_back(win32::narrow(wide_argv[i]));
  ::LocalFree(wide_argv);
  return arguments;
}

}  // namespace framora::platform
