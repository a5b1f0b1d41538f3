/*
 * Builds the process's default logger on standard error from two environment variables: one
 * chooses colour and the other sets levels per logger.
 */
#include "shell/logging.h"

#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <string>

namespace framora::shell {

void init_logging() {
  const char* style = std::getenv(kLogStyleVariable);
  const std::string style_text = style != nullptr ? style : "";
  // Only the exact texts "always" and "never" are recognised; an unset or other value gives
  // automatic colour.
  const spdlog::color_mode mode = style_text == "always"  ? spdlog::color_mode::always
                                  : style_text == "never" ? spdlog::color_mode::never
                                                          : spdlog::color_mode::automatic;
  auto logger = spdlog::stderr_color_mt(kLoggerName, mode);
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::info);
  const char* filter = std::getenv(kLogFilterVariable);
  // Levels parsed here override the info level set above; an unset or empty variable gives "info".
  spdlog::cfg::helpers::load_levels(filter != nullptr && filter[0] != '\0' ? filter : "info");
}

}  // namespace framora::shell
