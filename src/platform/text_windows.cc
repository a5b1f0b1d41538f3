/*
 * Gives the C library's text for an errno value, or "error N" when strerror_s fails.
 */
#include "platform/text.h"

#include <cstring>

namespace framora::platform {

std::string system_message(int error_number) {
  char buffer[256] = {};
  if (strerror_s(buffer, sizeof buffer, error_number) != 0) {
    return "error " + std::to_string(error_number);
  }
  return buffer;
}

}  // namespace framora::platform
