// `framora-cli extract --scale N` end to end: a copy of the real program in a folder of its
// own, with a stand-in upscaler beside it (or none) and a resources/bin/models folder, on a
// clip made by the real FFmpeg.
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/image_file.h"
#include "platform/paths.h"
#include "platform/subprocess.h"
#include "testing/test_support.h"

namespace framora {
namespace {

namespace fs = std::filesystem;

// The program's folder as an installation would lay it out.
fs::path install_program(const fs::path& dir, const char* standin) {
  const fs::path app = dir / "app";
  fs::create_directories(app / "resources" / "bin" / "models");
  fs::copy_file(testing::build_dir() / "framora-cli", app / "framora-cli");
  if (standin != nullptr) {
    fs::create_symlink(testing::build_dir() / "tests" / "standins" / standin,
                       app / "realesrgan-ncnn-vulkan");
  }
  return app;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(testing::read_file(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(UpscaleEndToEndTest, EveryPictureOfTheRunEndsUpEnlarged) {
  const struct {
    const char* scale;
    const char* format;
    const char* standin;  // Nothing: no upscaler beside the program.
    const char* log_line;
  } cases[] = {
      // clang-format off
      {"3", "png",  "standin-upscaler-enlarges", "✅ 硬件加速批处理完毕！释放 GPU..."},
      {"2", "jpg",  nullptr,                     "⚠️ AI 集群拉起失败，强制切入 CPU 算力降级方案..."},
      {"4", "webp", "standin-upscaler-fails",    "❌ Real-ESRGAN 核心异常: "},
      // clang-format on
  };
  testing::TempDir clips;
  // Three scenes of one second each: three key frames.
  const fs::path clip = testing::make_colour_clip(clips.path(), "three scenes.mp4",
                                                  {{"red", 15}, {"0x2040F0", 15}, {"white", 15}});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + "x " + c.format);
    testing::TempDir dir;
    const fs::path app = install_program(dir.path(), c.standin);
    auto ended = platform::run_and_collect(
        app / "framora-cli", {"extract", clip.string(), "-o", (dir / "out").string(), "--scale",
                              c.scale, "--format", c.format, "--json", "-v"});
    ASSERT_TRUE(ended.ok()) << ended.error();
    ASSERT_EQ(ended->status.value, 0) << ended->std_err;
    EXPECT_NE(ended->std_err.find(c.log_line), std::string::npos) << ended->std_err;

    const auto result = nlohmann::json::parse(ended->std_out.substr(0, ended->std_out.find('\n')));
    const fs::path final_dir = dir / "out" / "three scenes";
    ASSERT_EQ(result["total_scenes"], 3);
    EXPECT_FALSE(fs::exists(final_dir / ".temp_raw_1x"));
    const std::uint32_t scale = static_cast<std::uint32_t>(std::stoul(c.scale));
    for (const auto& frame : result["frames"]) {
      const fs::path path = frame["path"].get<std::string>();
      EXPECT_EQ(path.parent_path(), final_dir);
      EXPECT_EQ(path.extension(), std::string(".") + c.format);
      auto picture = output::read_image_file(path);
      ASSERT_TRUE(picture.ok()) << path << ": " << picture.error();
      EXPECT_EQ(picture->width, 160 * scale);
      EXPECT_EQ(picture->height, 120 * scale);
    }
    if (c.standin != nullptr) {
      const auto args = lines_of(app / "realesrgan-ncnn-vulkan.args");
      ASSERT_EQ(args.size(), 14u);
      EXPECT_EQ(args[5], c.scale);
      EXPECT_EQ(args[11], platform::display_path(app / "resources" / "bin" / "models"));
      EXPECT_EQ(args[13], c.format);
    }
  }
}

}  // namespace
}  // namespace framora
