// The POSIX part of the test support: FFmpeg and framora-cli as the build tree and PATH have
// them, the environment through setenv, and the unprivileged user.
#include "testing/test_support.h"

#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/subprocess.h"

namespace framora::testing {

namespace fs = std::filesystem;

fs::path system_ffmpeg() {
  auto found = platform::find_in_path("ffmpeg");
  return found ? *found : fs::path("/usr/bin/ffmpeg");
}

fs::path cli_program() { return build_dir() / "framora-cli"; }

platform::CollectedOutput run_cli(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
  // env(1) sets variables for the one run without touching this process.
  std::vector<std::string> full = env;
  full.push_back(cli_program().string());
  full.insert(full.end(), args.begin(), args.end());
  auto ended = platform::run_and_collect("/usr/bin/env", full);
  EXPECT_TRUE(ended.ok()) << ended.error();
  return ended.ok() ? *ended : platform::CollectedOutput{};
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* saved = std::getenv(name_.c_str())) saved_ = saved;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

AsOrdinaryUser::AsOrdinaryUser() : was_root_(::geteuid() == 0) {
  if (was_root_) {
    EXPECT_EQ(::seteuid(65534), 0);
  }
}

AsOrdinaryUser::~AsOrdinaryUser() {
  if (was_root_) {
    EXPECT_EQ(::seteuid(0), 0);
  }
}

struct ReadOnlyFolder::Impl {
  fs::path folder;
  std::optional<AsOrdinaryUser> ordinary;
};

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = std::move(folder);
  // Readable and searchable by all, so that the unprivileged user still lists it.
  fs::permissions(impl_->folder, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  impl_->ordinary.emplace();
}

ReadOnlyFolder::~ReadOnlyFolder() {
  // Back to the user who owns the folder first: only it may give the permission back.
  impl_->ordinary.reset();
  std::error_code error;
  fs::permissions(impl_->folder, fs::perms::owner_write, fs::perm_options::add, error);
}

}  // namespace framora::testing
