// Ctrl-C at the terminal, turned into a request the program answers in its own time.
//
// While an InterruptHandler is alive, the first Ctrl-C calls its callback and nothing else
// happens; a second one ends the program at once, as Ctrl-C does when nothing handles it. On
// Linux the callback runs in a SIGINT handler, on Windows (SetConsoleCtrlHandler, which
// takes Ctrl-Break too) on a thread the system starts: either way it may only touch
// lock-free atomics.
#ifndef FRAMORA_PLATFORM_INTERRUPT_H_
#define FRAMORA_PLATFORM_INTERRUPT_H_

namespace framora::platform {

class InterruptHandler {
 public:
  using Callback = void (*)();

  // Installs the handler. REQUIRES: no other InterruptHandler is alive.
  explicit InterruptHandler(Callback on_interrupt);
  // Puts back what Ctrl-C did before.
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;
};

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_INTERRUPT_H_
