/*
 * Checks that dropped_paths keeps the local files of a uri-list in their order, with percent
 * escapes decoded, and leaves out the rest.
 */
#include "desktop/file_drop.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace framora::desktop {
namespace {

TEST(DroppedPathsTest, KeepsLocalFilesInOrderAndLeavesOutTheRest) {
  const std::vector<std::string> uris = {
      "file:///videos/clip%20one.mp4",
      "https://example.org/clip.mp4",  // No local file.
      "file:///videos/%E5%BD%B1%E7%89%87.MKV",
      "/videos/not-a-uri.mp4",  // A bare path is no URI.
      "",
      "file://localhost/videos/b.mov",
  };
  // The https address, the bare path and the empty entry are left out, while the host "localhost"
  // still yields a local path.
  EXPECT_EQ(dropped_paths(uris), (std::vector<std::string>{
                                     "/videos/clip one.mp4",
                                     "/videos/影片.MKV",
                                     "/videos/b.mov",
                                 }));
  EXPECT_TRUE(dropped_paths({}).empty());
}

}  // namespace
}  // namespace framora::desktop
