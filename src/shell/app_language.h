// The language the page last reported through `set_app_language`.
//
// Process-wide state that the command sets and nothing else uses: no text look-up reads it.
// Every error text names its language itself (the FFmpeg search and the probe always
// Chinese, a run its request's `lang`), so the page's language never changes a back-end text.
#ifndef FRAMORA_SHELL_APP_LANGUAGE_H_
#define FRAMORA_SHELL_APP_LANGUAGE_H_

#include <string>
#include <string_view>

#include "platform/mutex.h"

namespace framora::shell {

// "en" or "zh"; "en" at start. Thread-safe.
class AppLanguage {
 public:
  // Stores "zh" when `lang` is exactly "zh", otherwise "en".
  void set(std::string_view lang) EXCLUDES(mutex_);
  std::string get() const EXCLUDES(mutex_);

 private:
  mutable platform::Mutex mutex_;
  std::string language_ GUARDED_BY(mutex_) = "en";
};

// The process-wide instance.
AppLanguage& app_language();

}  // namespace framora::shell

#endif  // FRAMORA_SHELL_APP_LANGUAGE_H_
