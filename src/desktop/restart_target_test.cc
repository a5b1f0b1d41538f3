#include "desktop/restart_target.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::desktop {
namespace {

namespace fs = std::filesystem;

TEST(RestartTargetTest, StartsItselfUntilAnInstallSucceeds) {
  RestartTarget target;
  EXPECT_EQ(target.program_when_installed(), fs::path("/proc/self/exe"));
  target.install_started();
  target.install_ended(std::nullopt);  // A failed install changes nothing.
  EXPECT_EQ(target.program_when_installed(), fs::path("/proc/self/exe"));
  target.install_started();
  target.install_ended(fs::path("/opt/framora/current/bin/framora"));
  EXPECT_EQ(target.program_when_installed(), fs::path("/opt/framora/current/bin/framora"));
}

TEST(RestartTargetTest, ARestartDuringAnInstallWaitsForItsEnd) {
  testing::LogCapture log;
  RestartTarget target;
  target.install_started();
  fs::path started;
  std::thread restart([&] { started = target.program_when_installed(); });
  const bool waited = testing::wait_until(
      [&] { return log.contains(spdlog::level::info, "waiting for the update's install"); });
  target.install_ended(fs::path("/opt/framora/current/bin/framora"));
  restart.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(started, fs::path("/opt/framora/current/bin/framora"));
}

}  // namespace
}  // namespace framora::desktop
