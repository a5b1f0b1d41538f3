/*
 * Answers both questions from standard error's descriptor, through isatty and the TIOCGWINSZ
 * ioctl.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace framora::platform {

bool stderr_is_live_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t stderr_columns() {
  winsize size{};
  // A reported width of 0 counts as unknown, like a failed ioctl.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace framora::platform
