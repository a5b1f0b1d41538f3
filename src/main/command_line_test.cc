#include "main/command_line.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace framora::main {
namespace {

TEST(CommandLineTest, TakesOneVideoAndTheAutomationSwitch) {
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::vector<std::string> argv;
    bool automation;
    std::optional<std::string> launch_path;
    std::vector<std::string> ignored;
  } cases[] = {
      {{"framora"}, false, std::nullopt, {}},
      {{"framora", "--automation"}, true, std::nullopt, {}},
      {{"framora", "/videos/clip one.mp4"}, false, "/videos/clip one.mp4", {}},
      {{"framora", "--automation", "/v/a.mkv"}, true, "/v/a.mkv", {}},
      {{"framora", "/v/a.mkv", "--automation"}, true, "/v/a.mkv", {}},
      {{"framora", "clip.mp4"}, false, here + "/clip.mp4", {}},
      {{"framora", "/v/a.mp4", "/v/b.mp4"}, false, "/v/a.mp4", {"/v/b.mp4"}},
      {{"framora", "--verbose", "-x", "/v/a.mp4"}, false, "/v/a.mp4", {"--verbose", "-x"}},
      {{"framora", "", "/v/a.mp4"}, false, "/v/a.mp4", {""}},
      {{"framora", "--", "-odd.mp4"}, false, here + "/-odd.mp4", {}},
      {{"framora", "--", "--automation"}, false, here + "/--automation", {}},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse_command_line(c.argv);
    const std::string row = ::testing::PrintToString(c.argv);
    EXPECT_EQ(line.options.automation, c.automation) << row;
    EXPECT_EQ(line.options.launch_path, c.launch_path) << row;
    EXPECT_EQ(line.ignored, c.ignored) << row;
    EXPECT_EQ(line.options.argv, c.argv) << row;  // Kept whole, for a restart.
  }
}

}  // namespace
}  // namespace framora::main
