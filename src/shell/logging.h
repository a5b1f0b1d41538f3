// The process logger: target "Framora_app", one line per record on standard error.
//
// FRAMORA_LOG sets the filter in spdlog's usual notation ("info" when unset; "error";
// "debug"; per logger "Framora_app=debug"). FRAMORA_LOG_STYLE sets colour: "always",
// "never", anything else automatic (coloured on a terminal).
#ifndef FRAMORA_SHELL_LOGGING_H_
#define FRAMORA_SHELL_LOGGING_H_

namespace framora::shell {

inline constexpr const char* kLoggerName = "Framora_app";
inline constexpr const char* kLogFilterVariable = "FRAMORA_LOG";
inline constexpr const char* kLogStyleVariable = "FRAMORA_LOG_STYLE";

// Makes the "Framora_app" logger the default one, configured from the environment.
// Call once, first thing in main.
void init_logging();

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_LOGGING_H_
