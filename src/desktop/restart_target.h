// Which executable a restart of the program starts, and when.
//
// Until something says otherwise, a restart starts this process's own executable again
// (/proc/self/exe, which works even when the file has been replaced since). Once an update
// has been installed, the updater service names the new version's executable here, so that
// the restart runs the new program and not the one still running.
//
// The page offers the restart as soon as an update's download has finished, while the
// package is still being verified and installed. A restart asked for then waits until the
// install has ended, so that it neither cuts the install short nor starts the old version.
// Thread-safe.
#ifndef FRAMORA_DESKTOP_RESTART_TARGET_H_
#define FRAMORA_DESKTOP_RESTART_TARGET_H_

#include <filesystem>
#include <optional>

#include "platform/mutex.h"

namespace framora::desktop {

class RestartTarget {
 public:
  // An install has begun. REQUIRES: install_ended() follows, once, on every path.
  void install_started();

  // The install that began has ended: with the program a restart should start from now on,
  // or with nothing when it failed (the program stays what it was).
  void install_ended(std::optional<std::filesystem::path> program);

  // The executable to start: the last one an install named, or "/proc/self/exe". Waits
  // while installs are under way.
  std::filesystem::path program_when_installed() const;

 private:
  mutable platform::Mutex mutex_;
  mutable platform::CondVar changed_;
  int installing_ GUARDED_BY(mutex_) = 0;
  std::filesystem::path program_ GUARDED_BY(mutex_);  // Empty: this process's own.
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_RESTART_TARGET_H_
