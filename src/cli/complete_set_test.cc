/*
 * Tests the mark end to end on a real temporary folder. FinishedRun writes a video and two
 * pictures and builds the matching request and result. Each test marks that run, then checks one
 * thing. find_complete_set must give the result back, or give nothing after a single change to a
 * deciding setting, the video, a picture or the mark itself. A missing picture must leave the
 * folder untouched.
 */
#include "cli/complete_set.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "testing/test_support.h"

namespace framora::cli {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A finished run of "clip.mp4" with two pictures in out/clip.
struct FinishedRun {
  // Real files are written because mark_complete checks that each picture exists and reads the
  // video's byte size.
  FinishedRun() {
    write(tmp / "clip.mp4", "video bytes");
    request.video_path = (tmp / "clip.mp4").string();
    request.output_base_dir = (tmp / "out").string();
    result.video_name = "clip";
    result.output_dir = (tmp / "out/clip").string();
    for (const char* name : {"scene_001_00-00-00.07.jpg", "scene_002_00-00-02.07.jpg"}) {
      write(tmp / "out/clip" / name, "picture");
      // Frame numbers 1 and 31 at 15 pictures per second give timestamps 1/15 and 31/15 seconds;
      // scene indices are 1 and 2, from the frame count before each push.
      const std::uint64_t frame_number = result.frames.empty() ? 1 : 31;
      result.frames.push_back({static_cast<std::uint32_t>(result.frames.size() + 1),
                               static_cast<double>(frame_number) / 15,
                               (tmp / "out/clip" / name).string(), frame_number});
    }
    result.total_scenes = 2;
  }
  fs::path final_dir() const { return tmp / "out/clip"; }

  testing::TempDir tmp;
  extract::ExtractionRequest request;
  extract::ExtractionResult result;
};

TEST(CompleteSetTest, AMarkedFolderGivesBackItsResult) {
  FinishedRun run;
  // Before marking there is no mark file, so nothing is found.
  EXPECT_FALSE(find_complete_set(run.final_dir(), run.request));
  ASSERT_TRUE(mark_complete(run.request, run.result).ok());
  EXPECT_TRUE(fs::exists(run.final_dir() / kCompleteSetFileName));

  // Found again from another spelling of the same folder, with the paths inside it.
  const auto found = find_complete_set(run.tmp / "out/./clip", run.request);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->video_name, "clip");
  EXPECT_EQ(found->total_scenes, 2u);
  ASSERT_EQ(found->frames.size(), 2u);
  EXPECT_EQ(found->frames[1].scene_index, 2u);
  // Compared exactly: the double 31.0 / 15 must come back unchanged through the mark's JSON.
  EXPECT_EQ(found->frames[1].timestamp, 31.0 / 15);
  EXPECT_EQ(found->frames[1].frame_number, 31u);
  // The same path, whichever separator the system joins it with.
  EXPECT_TRUE(fs::path(found->frames[1].path) ==
              run.tmp / "out/./clip/scene_002_00-00-02.07.jpg")
      << found->frames[1].path;
  // Nothing but the mark itself was added.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(run.final_dir())) ++entries;
  // Two pictures plus the mark make three entries, so the replacement left no temporary file.
  EXPECT_EQ(entries, 3u);
}

TEST(CompleteSetTest, AnyChangeThatDecidesThePicturesUndoesTheMark) {
  // Each case starts from a fresh run that is marked and found, so only one change is tested at a
  // time.
  const struct {
    const char* what;
    void (*change)(FinishedRun& run);
  } cases[] = {
      {"sensitivity", [](FinishedRun& run) { run.request.scene_threshold = 0.5f; }},
      {"minimum length", [](FinishedRun& run) { run.request.min_scene_frames = 16; }},
      {"scale", [](FinishedRun& run) { run.request.scale_factor = 2; }},
      {"format", [](FinishedRun& run) { run.request.image_format = output::ImageKind::kPng; }},
      {"video size", [](FinishedRun& run) { write(run.tmp / "clip.mp4", "a longer video"); }},
      {"picture gone",
       [](FinishedRun& run) { fs::remove(run.final_dir() / "scene_002_00-00-02.07.jpg"); }},
      {"mark cut short",
       [](FinishedRun& run) {
         const std::string mark = testing::read_file(run.final_dir() / kCompleteSetFileName);
         // Half of the mark's text is not valid JSON, so it parses to no object and nothing is
         // found.
         write(run.final_dir() / kCompleteSetFileName, mark.substr(0, mark.size() / 2));
       }},
      {"mark of another shape",
       [](FinishedRun& run) { write(run.final_dir() / kCompleteSetFileName, "[1, 2]"); }},
      {"mark without frame numbers",
       [](FinishedRun& run) {
         Json mark = Json::parse(testing::read_file(run.final_dir() / kCompleteSetFileName));
         // Without frame_number, the .at lookup throws, and find_complete_set turns that into no
         // result.
         for (Json& frame : mark["result"]["frames"]) frame.erase("frame_number");
         write(run.final_dir() / kCompleteSetFileName, mark.dump());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FinishedRun run;
    ASSERT_TRUE(mark_complete(run.request, run.result).ok());
    ASSERT_TRUE(find_complete_set(run.final_dir(), run.request));
    c.change(run);
    EXPECT_FALSE(find_complete_set(run.final_dir(), run.request));
  }
}

TEST(CompleteSetTest, NoMarkWhileAPictureIsMissing) {
  FinishedRun run;
  // Removing the first picture makes mark_complete's first check fail, naming that file in the
  // error.
  fs::remove(run.final_dir() / "scene_001_00-00-00.07.jpg");
  const Result<void> marked = mark_complete(run.request, run.result);
  ASSERT_FALSE(marked.ok());
  EXPECT_NE(marked.error().find("scene_001_00-00-00.07.jpg"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.final_dir() / kCompleteSetFileName));
  // Nor is a temporary file left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(run.final_dir())) ++entries;
  // Only the remaining picture is there: neither the mark nor a temporary file was created.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace framora::cli
