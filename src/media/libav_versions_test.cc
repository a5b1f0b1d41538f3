#include "media/ffmpeg_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace framora::media {
namespace {

TEST(LibavVersionsTest, NamesEveryLibraryTheDecoderRunsWith) {
  // The build refuses libraries of another major version, so none says "built with".
  EXPECT_THAT(libav_versions(), ::testing::MatchesRegex("libavcodec [0-9]+\\.[0-9]+\\.[0-9]+, "
                                                        "libavformat [0-9]+\\.[0-9]+\\.[0-9]+, "
                                                        "libavfilter [0-9]+\\.[0-9]+\\.[0-9]+, "
                                                        "libavutil [0-9]+\\.[0-9]+\\.[0-9]+, "
                                                        "libswscale [0-9]+\\.[0-9]+\\.[0-9]+"));
}

}  // namespace
}  // namespace framora::media
