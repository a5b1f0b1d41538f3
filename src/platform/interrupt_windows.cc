// Windows: a console control handler. It answers the first Ctrl-C (or Ctrl-Break) itself and
// leaves later ones to the system's default handler, which ends the process.
#include "platform/interrupt.h"

#include <atomic>

#include "platform/win32.h"

namespace framora::platform {

namespace {

std::atomic<InterruptHandler::Callback> callback{nullptr};
std::atomic<bool> answered{false};

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (answered.exchange(true)) return FALSE;
  if (const InterruptHandler::Callback run = callback.load()) run();
  return TRUE;
}

}  // namespace

InterruptHandler::InterruptHandler(Callback on_interrupt) {
  answered.store(false);
  callback.store(on_interrupt);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

InterruptHandler::~InterruptHandler() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  callback.store(nullptr);
}

}  // namespace framora::platform
