// Linux: a SIGINT handler that resets itself, so the second Ctrl-C meets the default action.
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

namespace framora::platform {

namespace {

std::atomic<InterruptHandler::Callback> callback{nullptr};
static_assert(std::atomic<InterruptHandler::Callback>::is_always_lock_free);
struct sigaction previous = {};

extern "C" void on_signal(int /*signal*/) {
  if (const InterruptHandler::Callback run = callback.load()) run();
}

}  // namespace

InterruptHandler::InterruptHandler(Callback on_interrupt) {
  callback.store(on_interrupt);
  struct sigaction action = {};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous);
}

InterruptHandler::~InterruptHandler() {
  sigaction(SIGINT, &previous, nullptr);
  callback.store(nullptr);
}

}  // namespace framora::platform
