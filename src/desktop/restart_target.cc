/*
 * The count of installs under way and the last install's outcome sit under one mutex.
 * install_started() and install_ended() update them and wake waiters through changed_. decide()
 * waits on that until no install is under way or the deadline passes, then picks the program.
 * chosen() reads back what decide() picked.
 */
#include "desktop/restart_target.h"

#include <utility>

#include <spdlog/spdlog.h>

namespace framora::desktop {

void RestartTarget::install_started() {
  platform::MutexLock lock(mutex_);
  ++installing_;
}

void RestartTarget::install_ended(Result<std::filesystem::path> outcome) {
  {
    platform::MutexLock lock(mutex_);
    --installing_;
    if (outcome) {
      // A success replaces the program and clears an earlier failure, so a later successful
      // install lets a restart go ahead again.
      program_ = std::move(outcome).value();
      failure_.reset();
    } else {
      failure_ = outcome.error();
    }
  }
  // The notify comes after the lock is released, so a woken decide() can take the mutex at once.
  changed_.notify_all();
}

Result<std::filesystem::path> RestartTarget::decide(std::chrono::milliseconds limit) {
  // The deadline is fixed once, so later wakeups do not extend the total wait: with a 120 s limit,
  // a wakeup at 30 s waits at most 90 s more.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  platform::MutexLock lock(mutex_);
  if (installing_ > 0) {
    spdlog::info("restart: waiting for the update's install to end (at most {} s)",
                 std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  }
  while (installing_ > 0) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // With a limit of zero and an install under way, decide() fails at once without waiting.
    if (left <= left.zero()) {
      return fail("the update is still being installed after " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                  " s; this version keeps running");
    }
    changed_.wait_for(mutex_, left);  // The loop rechecks the state and the time.
  }
  if (failure_)
    return fail("the update was not installed, so this version keeps running: " + *failure_);
  // A failed decide() returns above and leaves chosen_ as it was.
  chosen_ = program_.empty() ? std::filesystem::path("/proc/self/exe") : program_;
  return chosen_;
}

std::filesystem::path RestartTarget::chosen() const {
  platform::MutexLock lock(mutex_);
  return chosen_.empty() ? std::filesystem::path("/proc/self/exe") : chosen_;
}

}  // namespace framora::desktop
