// The Windows part of the test support: FFmpeg and framora-cli.exe as the build tree has them
// (the side-executable ffmpeg.exe the windows preset puts beside the program), the environment
// through _putenv_s, which the children started meanwhile inherit.
#include "testing/test_support.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "platform/subprocess.h"

namespace framora::testing {

namespace fs = std::filesystem;

namespace {

// _putenv_s with an empty value removes the variable.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
  EXPECT_EQ(::_putenv_s(name.c_str(), value ? value->c_str() : ""), 0) << name;
}

std::optional<std::string> variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

fs::path system_ffmpeg() { return build_dir() / "ffmpeg-x86_64-pc-windows-msvc.exe"; }

fs::path cli_program() { return build_dir() / "framora-cli.exe"; }

platform::CollectedOutput run_cli(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  // Windows has no env(1): the variables are set in this process while the child starts and
  // runs (it inherits them), then put back. One run at a time.
  static std::mutex running;
  std::lock_guard lock(running);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (std::size_t i = 0; i < env.size(); ++i) {
    std::string name;
    std::optional<std::string> value;
    if (env[i] == "-u" && i + 1 < env.size()) {
      name = env[++i];
    } else {
      const std::size_t equals = env[i].find('=');
      name = env[i].substr(0, equals);
      value = equals == std::string::npos ? std::string() : env[i].substr(equals + 1);
    }
    saved.emplace_back(name, variable(name));
    set_variable(name, value);
  }
  auto ended = platform::run_and_collect(cli_program(), args);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) set_variable(it->first, it->second);
  EXPECT_TRUE(ended.ok()) << ended.error();
  return ended.ok() ? *ended : platform::CollectedOutput{};
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  saved_ = variable(name_);
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, saved_); }

// A Windows user's rights are the folder's permissions already: nothing to change.
AsOrdinaryUser::AsOrdinaryUser() : was_root_(false) {}

AsOrdinaryUser::~AsOrdinaryUser() = default;

}  // namespace framora::testing
