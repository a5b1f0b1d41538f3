#include "shell/app_language.h"

namespace framora::shell {

void AppLanguage::set(std::string_view lang) {
  std::lock_guard<std::mutex> lock(mutex_);
  language_ = lang == "zh" ? "zh" : "en";
}

std::string AppLanguage::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return language_;
}

AppLanguage& app_language() {
  static AppLanguage language;
  return language;
}

}  // namespace framora::shell
