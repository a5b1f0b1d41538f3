#include "platform/text.h"

#include <cstring>

namespace framora::platform {

std::string system_message(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r may return a static string instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(error_number, buffer, sizeof buffer);
#else
  strerror_r(error_number, buffer, sizeof buffer);
  return buffer;
#endif
}

}  // namespace framora::platform
