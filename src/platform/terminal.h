// The terminal a program's standard error may be: whether it is one, and its width.
#ifndef FRAMORA_PLATFORM_TERMINAL_H_
#define FRAMORA_PLATFORM_TERMINAL_H_

#include <cstddef>

namespace framora::platform {

// Whether standard error is a terminal that takes the ANSI sequences a live status line
// uses ("\r", erase to the end of the line). On Windows, a console: the call turns those
// sequences on for it, and answers false when the console cannot take them.
bool stderr_is_live_terminal();

// The width of standard error's terminal in columns, or 80 when it cannot be told.
std::size_t stderr_columns();

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_TERMINAL_H_
