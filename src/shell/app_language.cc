/*
 * Keeps the language last reported by the page behind a mutex, storing "zh" only for exactly "zh"
 * and "en" for anything else.
 */
#include "shell/app_language.h"

namespace framora::shell {

void AppLanguage::set(std::string_view lang) {
  platform::MutexLock lock(mutex_);
  language_ = lang == "zh" ? "zh" : "en";
}

std::string AppLanguage::get() const {
  platform::MutexLock lock(mutex_);
  return language_;
}

AppLanguage& app_language() {
  static AppLanguage language;
  return language;
}

}  // namespace framora::shell
