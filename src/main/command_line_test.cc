/*
 * Tests parse_command_line through a helper that supplies a program name and captures both output
 * streams. It checks the fields of a started window, the immediate exits of --help and --version,
 * and usage errors.
 */
#include "main/command_line.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/version.h"

namespace framora::main {
namespace {

struct Parsed {
  ParsedCommandLine result;
  std::string out;
  std::string err;
};

Parsed parse(std::vector<const char*> args) {
  // The parser takes argv[0] as the program's name, so one is put in front; the vector's storage
  // serves as argv for the length of the call.
  args.insert(args.begin(), "framora");
  std::ostringstream out;
  std::ostringstream err;
  ParsedCommandLine result =
      parse_command_line(static_cast<int>(args.size()), args.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

TEST(CommandLineTest, StartsTheWindowWithAnOptionalVideo) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::vector<const char*> args;
    bool automation;
    std::optional<std::string> launch_path;
  };
  // An absolute path stays as it is, and a relative one gains the working folder and loses "..".
  // "--" ends the options, so "-d.avi" is read as the video rather than as an unknown switch.
  const Case cases[] = {
      {{}, false, std::nullopt},
      {{"--automation"}, true, std::nullopt},
      {{"/videos/a clip.mp4"}, false, "/videos/a clip.mp4"},
      {{"clips/../b.mkv"}, false, cwd + "/b.mkv"},
      {{"--automation", "c.mov"}, true, cwd + "/c.mov"},
      {{"--", "-d.avi"}, false, cwd + "/-d.avi"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.args);
    const auto* line = std::get_if<CommandLine>(&parsed.result);
    ASSERT_NE(line, nullptr) << parsed.err;
    EXPECT_EQ(line->automation, c.automation);
    EXPECT_EQ(line->launch_path, c.launch_path);
  }
}

TEST(CommandLineTest, HelpAndVersionEndAtOnce) {
  const Parsed version = parse({"--version"});
  EXPECT_EQ(std::get<int>(version.result), 0);
  EXPECT_EQ(version.out, "framora " + std::string(kVersion) + "\n");

  const Parsed help = parse({"--help"});
  EXPECT_EQ(std::get<int>(help.result), 0);
  EXPECT_NE(help.out.find("Usage: framora"), std::string::npos) << help.out;
  // The flag sits in CLI11's unnamed group, which the help text leaves out.
  EXPECT_EQ(help.out.find("--automation"), std::string::npos) << "a tests-only switch";
}

TEST(CommandLineTest, RejectsWhatItDoesNotKnow) {
  // An unknown switch, and a second positional argument for the single video option: each must
  // give status 2 with a message on `err`.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--no-such-switch"}, {"a.mp4", "b.mp4"}}) {
    const Parsed parsed = parse(args);
    ASSERT_TRUE(std::holds_alternative<int>(parsed.result)) << args.front();
    EXPECT_EQ(std::get<int>(parsed.result), 2);
    EXPECT_FALSE(parsed.err.empty());
  }
}

}  // namespace
}  // namespace framora::main
