// What a piped child does the same way on every system; the rest is in subprocess_posix.cc
// and subprocess_windows.cc.
#include "platform/subprocess.h"

#include <utility>

namespace framora::platform {

PipedChild::PipedChild(PipedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), read_fd_(std::move(other.read_fd_)) {}

PipedChild& PipedChild::operator=(PipedChild&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    read_fd_ = std::move(other.read_fd_);
  }
  return *this;
}

PipedChild::~PipedChild() { release(); }

void PipedChild::release() {
  read_fd_.reset();
  kill_and_wait();
}

}  // namespace framora::platform
