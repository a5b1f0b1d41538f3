/*
 * Exercises RestartTarget in three ways: a single-threaded sequence of default, failed and
 * successful installs; a restart on a second thread that blocks during an install; and a short
 * limit that runs out. Zero limits are used wherever no install is under way, so decide() answers
 * without waiting.
 */
#include "desktop/restart_target.h"

#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::desktop {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const fs::path kNewProgram = "/opt/framora/current/bin/framora";

TEST(RestartTargetTest, StartsItselfUntilAnInstallSucceedsAndRefusesAfterOneFailed) {
  RestartTarget target;
  EXPECT_EQ(*target.decide(milliseconds(0)), fs::path("/proc/self/exe"));
  target.install_started();
  target.install_ended(fail("the package holds no program bin/framora"));
  const Result<fs::path> refused = target.decide(milliseconds(0));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("not installed, so this version keeps running: the package "
                                 "holds no program bin/framora"),
            std::string::npos)
      << refused.error();
  // The refused decide() left chosen_ empty, which chosen() still reports as /proc/self/exe.
  EXPECT_EQ(target.chosen(), fs::path("/proc/self/exe"));

  target.install_started();
  // This success clears the earlier failure, so the restart is allowed again.
  target.install_ended(kNewProgram);
  EXPECT_EQ(*target.decide(milliseconds(0)), kNewProgram);
  EXPECT_EQ(target.chosen(), kNewProgram);
}

TEST(RestartTargetTest, ARestartDuringAnInstallIsDecidedByItsEnd) {
  // Each outcome gets a fresh target and log capture, so the first pass leaves no state behind.
  for (const bool succeeds : {true, false}) {
    testing::LogCapture log;
    RestartTarget target;
    target.install_started();
    std::optional<Result<fs::path>> decided;
    std::thread restart([&] { decided.emplace(target.decide(kInstallWaitLimit)); });
    // The log line is written under the lock once decide() has seen the install under way, so
    // ending the install after it tests the waiting path rather than a decide() that ran after the
    // end.
    const bool waited = testing::wait_until(
        [&] { return log.contains(spdlog::level::info, "waiting for the update's install"); });
    if (succeeds) {
      target.install_ended(kNewProgram);
    } else {
      target.install_ended(fail("the package is refused"));
    }
    // Joining before reading `decided` makes the thread's write to it visible here.
    restart.join();
    EXPECT_TRUE(waited);
    ASSERT_EQ(decided->ok(), succeeds);
    if (succeeds) {
      EXPECT_EQ(decided->value(), kNewProgram);
    } else {
      EXPECT_NE(decided->error().find("the package is refused"), std::string::npos);
    }
  }
}

TEST(RestartTargetTest, GivesUpOnAnInstallThatDoesNotEndInTime) {
  RestartTarget target;
  target.install_started();
  const Result<fs::path> decided = target.decide(milliseconds(20));
  ASSERT_FALSE(decided.ok());
  EXPECT_NE(decided.error().find("still being installed"), std::string::npos) << decided.error();
  // A timed-out decide() changes nothing, so the install can still end and the next decide()
  // succeeds.
  target.install_ended(kNewProgram);
  EXPECT_EQ(*target.decide(milliseconds(0)), kNewProgram);
}

}  // namespace
}  // namespace framora::desktop
