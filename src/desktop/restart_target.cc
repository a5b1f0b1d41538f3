#include "desktop/restart_target.h"

#include <utility>

#include <spdlog/spdlog.h>

namespace framora::desktop {

void RestartTarget::install_started() {
  platform::MutexLock lock(mutex_);
  ++installing_;
}

void RestartTarget::install_ended(std::optional<std::filesystem::path> program) {
  {
    platform::MutexLock lock(mutex_);
    --installing_;
    if (program) program_ = std::move(*program);
  }
  changed_.notify_all();
}

std::filesystem::path RestartTarget::program_when_installed() const {
  platform::MutexLock lock(mutex_);
  if (installing_ > 0) spdlog::info("restart: waiting for the update's install to end");
  while (installing_ > 0) changed_.wait(mutex_);
  return program_.empty() ? std::filesystem::path("/proc/self/exe") : program_;
}

}  // namespace framora::desktop
