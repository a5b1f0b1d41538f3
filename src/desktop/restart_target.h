// Which executable a restart of the program starts, and whether it may start at all.
//
// Until something says otherwise, a restart starts this process's own executable again
// (/proc/self/exe, which works even when the file has been replaced since). Once an update
// has been installed, the updater service names the new version's executable here, so that
// the restart runs the new program and not the one still running.
//
// The page offers the restart as soon as an update's download has finished, while the
// package is still being verified and installed. A restart asked for then is decided only
// once the install has ended, waiting a bounded time with the window still open: it goes
// ahead into the new version, or, when the install failed or has not ended in time, it is
// refused with the reason, and the running version simply goes on (starting it again would
// change nothing). Thread-safe.
#ifndef FRAMORA_DESKTOP_RESTART_TARGET_H_
#define FRAMORA_DESKTOP_RESTART_TARGET_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/mutex.h"
#include "platform/result.h"

namespace framora::desktop {

// How long a restart waits for an update's install to end. Verifying and unpacking even the
// largest package takes well under this on a working disk.
inline constexpr std::chrono::seconds kInstallWaitLimit{120};

class RestartTarget {
 public:
  // An install has begun. REQUIRES: install_ended() follows, once, on every path.
  void install_started();

  // The install that began has ended: with the program a restart should start from now on,
  // or with the reason it failed (the program stays what it was).
  void install_ended(Result<std::filesystem::path> outcome);

  // Decides a restart asked for now. Waits, at most `limit`, while installs are under way;
  // then answers the program the last successful install named, or "/proc/self/exe", and
  // keeps it as chosen(). Fails, saying why, when the install that ended last failed, or
  // when one is still under way after `limit`. Blocks the calling thread.
  Result<std::filesystem::path> decide(std::chrono::milliseconds limit);

  // What the last successful decide() answered; "/proc/self/exe" before any.
  std::filesystem::path chosen() const;

 private:
  mutable platform::Mutex mutex_;
  platform::CondVar changed_;
  int installing_ GUARDED_BY(mutex_) = 0;
  std::filesystem::path program_ GUARDED_BY(mutex_);       // Empty: this process's own.
  std::optional<std::string> failure_ GUARDED_BY(mutex_);  // Of the install that ended last.
  std::filesystem::path chosen_ GUARDED_BY(mutex_);
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_RESTART_TARGET_H_
