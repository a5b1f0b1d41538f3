// `framora-cli extract` when the disk fills up or a file passes the size limit: the run says
// so in its language and stops; every picture written before is whole and nothing
// half-written is left.
#include <set>

#include <gtest/gtest.h>

#include "messages/message_catalogue.h"
#include "output/image_file.h"
#include "platform/subprocess.h"
#include "testing/fault_support.h"
#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;

// Red, blue and green (under 2 KiB each as JPEG), then noise (some 50 KiB), then yellow.
fs::path clip_that_fills(const fs::path& dir) {
  const fs::path clip = dir / "fill.mp4";
  testing::run_ffmpeg(
      {"-filter_complex",
       "color=red:s=320x240:r=15:d=1[a];color=blue:s=320x240:r=15:d=1[b];"
       "color=green:s=320x240:r=15:d=1[c];color=gray:s=320x240:r=15:d=1,noise=alls=100:allf=t[d];"
       "color=yellow:s=320x240:r=15:d=1[e];[a][b][c][d][e]concat=n=5,format=yuv420p[v]",
       "-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", clip.string()});
  return clip;
}

// Checks that `folder` holds the first three scenes, whole, and no temporary file.
void expect_first_scenes_whole(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    names.insert(name);
    auto picture = output::read_image_file(entry.path());
    EXPECT_TRUE(picture.ok() && output::is_whole_image_file(entry.path())) << name;
  }
  for (const char* name :
       {"scene_001_00-00-00.07.jpg", "scene_002_00-00-01.07.jpg", "scene_003_00-00-02.07.jpg"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  EXPECT_FALSE(names.count("scene_004_00-00-03.07.jpg"));
}

TEST(DiskFullCliTest, TheRunSaysSoAndLeavesOnlyWholePictures) {
  testing::TempDir tmp;
  const fs::path clip = clip_that_fills(tmp.path());
  const fs::path cli = testing::build_dir() / "framora-cli";
  for (const char* lang : {"en", "zh"}) {
    SCOPED_TRACE(lang);
    // Under a file-size limit, which any user can set; then on a full disk, where one can be
    // mounted.
    const fs::path limited = tmp / (std::string("limited-") + lang);
    auto ended = platform::run_and_collect(
        "/usr/bin/prlimit", {"--fsize=16384", cli.string(), "extract", clip.string(), "-o",
                             limited.string(), "--lang", lang});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(ended->status.kind, platform::ExitStatus::Kind::kExited) << ended->std_err;
    EXPECT_EQ(ended->status.value, 1);
    EXPECT_NE(ended->std_err.find(clip.string() + ": " +
                                  messages::translate(messages::kImageEncodeError, lang) +
                                  ": File too large\n"),
              std::string::npos)
        << ended->std_err;
    expect_first_scenes_whole(limited / "fill");

    testing::SmallDisk disk(tmp / (std::string("disk-") + lang), 32 * 1024, 16 * 1024);
    if (!disk.mounted()) continue;  // The limit is this process's now; the run above covers it.
    ended = platform::run_and_collect(
        cli, {"extract", clip.string(), "-o", disk.path().string(), "--lang", lang});
    ASSERT_TRUE(ended.ok()) << ended.error();
    EXPECT_EQ(ended->status.value, 1) << ended->std_err;
    EXPECT_NE(ended->std_err.find(clip.string() + ": " +
                                  messages::translate(messages::kImageEncodeError, lang) +
                                  ": No space left on device\n"),
              std::string::npos)
        << ended->std_err;
    expect_first_scenes_whole(disk.path() / "fill");
  }
}

}  // namespace
}  // namespace framora
