// The page keeps its own copies of the back end's tables, in TypeScript (ui/src/limits.ts and
// ui/src/formats.ts), for its controls. These tests read those files and hold them to the
// tables here, so that the two cannot drift apart unnoticed.
#include "extract/request_limits.h"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/video_files.h"
#include "output/image_codec.h"
#include "testing/test_support.h"

namespace framora::extract {
namespace {

std::string page_file(const char* name) {
  return testing::read_file(testing::source_dir() / "ui" / "src" / name);
}

struct PageRange {
  double min = 0;
  double max = 0;
  double initial = 0;
};

// The range `name` of limits.ts: "export const NAME: SliderRange = { min: .., max: .., ... }".
PageRange page_range(const std::string& limits, const std::string& name) {
  const std::regex declaration("export const " + name + R"(: SliderRange = \{([^}]*)\})");
  std::smatch found;
  EXPECT_TRUE(std::regex_search(limits, found, declaration)) << name << " is not in limits.ts";
  const std::string fields = found[1];
  const auto field = [&](const std::string& key) {
    std::smatch value;
    EXPECT_TRUE(std::regex_search(fields, value, std::regex(key + R"(: ([0-9.]+))")))
        << name << " has no " << key;
    return value.empty() ? -1.0 : std::stod(value[1]);
  };
  return {field("min"), field("max"), field("initial")};
}

// The quoted words of the array `name` in `text`: "export const NAME = ['a', 'b'] ...".
std::vector<std::string> page_words(const std::string& text, const std::string& name) {
  std::smatch found;
  EXPECT_TRUE(
      std::regex_search(text, found, std::regex("export const " + name + R"( = \[([^\]]*)\])")))
      << name << " is not on the page";
  std::vector<std::string> words;
  const std::string list = found.empty() ? "" : std::string(found[1]);
  const std::regex word("'([^']*)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator();
       ++it) {
    words.push_back((*it)[1]);
  }
  return words;
}

template <typename T>
void expect_same_range(const PageRange& page, const SettingLimits<T>& limits, const char* name) {
  EXPECT_EQ(static_cast<T>(page.min), limits.window_min) << name;
  EXPECT_EQ(static_cast<T>(page.max), limits.window_max) << name;
  EXPECT_EQ(static_cast<T>(page.initial), limits.default_value) << name;
}

TEST(RequestLimitsTest, ThePageOffersTheWindowRangesAndDefaults) {
  const std::string limits = page_file("limits.ts");
  expect_same_range(page_range(limits, "SCENE_THRESHOLD"), kSceneThreshold, "threshold");
  expect_same_range(page_range(limits, "MIN_SCENE_FRAMES"), kMinSceneFrames, "minimum frames");
  expect_same_range(page_range(limits, "SCALE_FACTOR"), kScaleFactor, "scale");
}

TEST(RequestLimitsTest, ThePageTakesTheSameVideosAndPictureFormats) {
  const std::string formats = page_file("formats.ts");
  EXPECT_EQ(
      page_words(formats, "VIDEO_EXTENSIONS"),
      std::vector<std::string>(media::kVideoExtensions.begin(), media::kVideoExtensions.end()));
  std::vector<std::string> image_formats;
  for (const auto& format : output::kImageFormats) image_formats.emplace_back(format.name);
  EXPECT_EQ(page_words(formats, "IMAGE_FORMATS"), image_formats);
  std::smatch default_format;
  ASSERT_TRUE(std::regex_search(
      formats, default_format,
      std::regex(R"(export const DEFAULT_IMAGE_FORMAT: ImageFormat = '([^']*)')")));
  EXPECT_EQ(default_format[1], std::string(output::extension_of(kDefaultImageFormat)));
}

}  // namespace
}  // namespace framora::extract
