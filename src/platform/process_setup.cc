/*
 * Ignores SIGXFSZ, so oversized writes fail with an error instead.
 */
#include "platform/process_setup.h"

#include <csignal>

namespace framora::platform {

void set_up_process() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace framora::platform
