// Support shared by the test binaries: temporary folders, clips made with the real FFmpeg,
// the shared corpus, and capture of log records.
#ifndef FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_
#define FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "platform/subprocess.h"

namespace framora::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The FFmpeg on PATH (the tests use the real one).
std::filesystem::path system_ffmpeg();

// Runs FFmpeg with `args` (after "-hide_banner -loglevel error -y") and fails the current
// test when it does not exit 0. Use lavfi sources to make clips whose content is known.
void run_ffmpeg(const std::vector<std::string>& args);

// A clip of solid colours, one segment per colour (ffmpeg colour names or 0xRRGGBB), each
// `seconds_each` long, at `rate` pictures per second, width × height, H.264 in MP4.
// The cuts fall exactly at the segment boundaries.
std::filesystem::path make_colour_clip(const std::filesystem::path& dir, const std::string& name,
                                       const std::vector<std::string>& colours, double seconds_each,
                                       int width = 160, int height = 120, int rate = 15);

// A file of the shared corpus (../shared/corpus/NAME); skips the test when it is absent.
std::filesystem::path corpus_file(const std::string& name);

// The build tree (build/) and the source tree.
std::filesystem::path build_dir();
std::filesystem::path source_dir();

// Runs build/framora-cli with `args` and returns what it wrote and how it ended; fails the
// current test when it cannot start. `env` changes the environment of that one run, in
// env(1)'s notation: "NAME=value" sets a variable, "-u", "NAME" removes one.
platform::CollectedOutput run_cli(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {});

// Waits, at most a minute, until `file` contains `text`; false when it never does. For a
// test that acts on a running program when it has written something.
bool wait_for_text(const std::filesystem::path& file, const std::string& text);

// Whole contents of a file.
std::string read_file(const std::filesystem::path& path);

// Runs the rest of a scope as the unprivileged user "nobody" (uid 65534) when the tests run
// as root, so that a read-only folder is read-only for the code under test too. Applies to
// every thread and to children started meanwhile. Folders the code must still write to need
// permissions for others.
class AsOrdinaryUser {
 public:
  AsOrdinaryUser();
  ~AsOrdinaryUser();
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

 private:
  bool was_root_;
};

// Captures every record of the default logger while alive (at every level), besides the
// normal output. Records are "LEVEL|text" with LEVEL one of trace, debug, info, warning,
// error, critical.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> records() const;
  // Whether some record has this level and contains `text`.
  bool contains(spdlog::level::level_enum level, const std::string& text) const;
  std::size_t count(spdlog::level::level_enum level, const std::string& text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace framora::testing

#endif  // FRAMORA_TESTS_TESTING_TEST_SUPPORT_H_
