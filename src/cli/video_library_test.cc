/*
 * Tests find_videos on a temporary tree: order, output folders, letter case of extensions, marking
 * of shared folders and the empty-folder error.
 */
#include "cli/video_library.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace framora::cli {
namespace {

namespace fs = std::filesystem;

using testing::touch;

TEST(VideoLibraryTest, FindsVideosInFoldersInPathOrder) {
  testing::TempDir tmp;
  const fs::path lib = tmp / "lib";
  // The expected list leaves out notes.txt, noext and s1/.mp4, and keeps .MKV and .Mp4 files and
  // the hidden folder's video.
  for (const char* name : {"b.mp4", "a.MKV", "notes.txt", "s2/e1.avi", "s1/e2.mov", "s1/e1.mp4",
                           "s1/deep/x.Mp4", ".hidden/h.mp4", "noext", "s1/.mp4"}) {
    touch(lib / name);
  }

  const VideoLibrary library =
      find_videos({(lib / "s1" / "e1.mp4").string(), lib.string(), "/no/such.mp4"}, "out");
  EXPECT_TRUE(library.errors.empty());
  struct Expected {
    fs::path path;
    fs::path base;
  };
  // lib/s1/e1.mp4 appears twice: once with base "out" as given directly, and once with "out/s1" as
  // found through lib.
  const Expected expected[] = {
      {lib / "s1/e1.mp4", "out"},
      {lib / ".hidden/h.mp4", "out/.hidden"},
      {lib / "a.MKV", "out"},
      {lib / "b.mp4", "out"},
      {lib / "s1/deep/x.Mp4", "out/s1/deep"},
      {lib / "s1/e1.mp4", "out/s1"},
      {lib / "s1/e2.mov", "out/s1"},
      {lib / "s2/e1.avi", "out/s2"},
      {"/no/such.mp4", "out"},
  };
  ASSERT_EQ(library.videos.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    // As paths: Windows joins a folder and what lies in it with its own separator.
    EXPECT_EQ(fs::path(library.videos[i].path), expected[i].path);
    EXPECT_EQ(library.videos[i].output_base_dir, expected[i].base);
    // final_dir is the base joined with the video's stem.
    EXPECT_EQ(library.videos[i].final_dir, expected[i].base / fs::path(expected[i].path).stem());
  }
}

TEST(VideoLibraryTest, MarksVideosThatWouldShareAFolder) {
  testing::TempDir tmp;
  touch(tmp / "lib/clip.mp4");
  touch(tmp / "lib/clip.mkv");
  touch(tmp / "lib/sub/clip.mp4");
  // clip.mkv sorts before clip.mp4 and claims out/clip as index 0. clip.mp4 and other/clip.avi,
  // which is not a folder and so gets base "out", both point back to 0.
  const VideoLibrary library =
      find_videos({(tmp / "lib").string(), (tmp / "other/clip.avi").string()}, "out");
  ASSERT_EQ(library.videos.size(), 4u);
  EXPECT_EQ(library.videos[0].same_folder_as, std::nullopt);  // lib/clip.mkv
  EXPECT_EQ(library.videos[1].same_folder_as, 0u);            // lib/clip.mp4
  EXPECT_EQ(library.videos[2].same_folder_as, std::nullopt);  // lib/sub/clip.mp4: out/sub
  EXPECT_EQ(library.videos[3].same_folder_as, 0u);            // other/clip.avi
}

TEST(VideoLibraryTest, AFolderWithoutVideosIsAnError) {
  testing::TempDir tmp;
  touch(tmp / "empty" / "notes.txt");
  const VideoLibrary library = find_videos({(tmp / "empty").string()}, "out");
  EXPECT_TRUE(library.videos.empty());
  // The extensions are listed in kVideoExtensions order, joined with ", ".
  EXPECT_EQ(library.errors, std::vector<std::string>{(tmp / "empty").string() +
                                                     ": no videos in this folder (looked for "
                                                     "mp4, avi, mov, mkv)"});
}

}  // namespace
}  // namespace framora::cli
