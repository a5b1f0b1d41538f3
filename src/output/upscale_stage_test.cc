#include "output/upscale_stage.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "output/image_codec.h"
#include "output/image_file.h"
#include "output/lanczos_resize.h"
#include "platform/paths.h"
#include "testing/fault_support.h"
#include "testing/test_support.h"

// A folder whose listing fails part-way cannot be made on a real disk here, so this test
// binary puts itself in front of the C library's readdir(): when armed, the listing of the
// folder named below fails with EIO once, after `entries` entries other than "." and "..".
namespace {
std::atomic<bool> listing_fault_armed{false};
std::string listing_fault_folder;  // Set before arming.
std::atomic<int> listing_fault_entries{0};
}  // namespace

extern "C" struct dirent* readdir(DIR* dir) {
  using Readdir = struct dirent* (*)(DIR*);
  static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
  if (listing_fault_armed.load()) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(::dirfd(dir));
    if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        listing_fault_folder == target) {
      struct dirent* entry = real(dir);
      const bool dot = entry != nullptr && entry->d_name[0] == '.' &&
                       (entry->d_name[1] == '\0' || std::string_view(entry->d_name) == "..");
      if (entry == nullptr || dot || listing_fault_entries-- > 0) return entry;
      listing_fault_armed = false;
      errno = EIO;
      return nullptr;
    }
  }
  return real(dir);
}

namespace framora::output {
namespace {

namespace fs = std::filesystem;
using framora::testing::LogCapture;
using framora::testing::TempDir;
using spdlog::level::err;
using spdlog::level::info;
using spdlog::level::warn;

constexpr char kStarted[] = "✅ 硬件加速批处理完毕！释放 GPU...";
constexpr char kCannotStart[] = "❌ 子进程唤醒失败: ";
constexpr char kFailed[] = "❌ Real-ESRGAN 核心异常: ";
constexpr char kFallback[] =
    "⚠️ AI 集群拉起失败，强制切入 CPU 算力降级方案...";
constexpr char kKeptAtOwnSize[] = "⚠️ 图片未能放大，以原始尺寸保存: ";

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 14;

const char* const kNames[] = {"scene_001_00-00-00.07", "scene_002_00-00-01.27",
                              "scene_003_00-00-02.80"};

// A run's folders with three small pictures in raw_dir, the upscaler's folder (empty until a
// stand-in is installed) and a resource folder with its models folder.
class UpscaleStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_.final_dir = dir_ / "out" / "clip";
    folders_.raw_dir = folders_.final_dir / ".temp_raw_1x";
    fs::create_directories(*folders_.raw_dir);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "resources" / "bin" / "models");
    dirs_ = {dir_ / "bin", dir_ / "resources"};
  }

  // Writes the three pictures into raw_dir, each a little different.
  void write_pictures(const std::string& extension) {
    for (std::uint8_t i = 0; i < 3; ++i) {
      RgbImage picture{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight * 3)};
      for (std::size_t p = 0; p < picture.pixels.size(); ++p) {
        picture.pixels[p] = static_cast<std::uint8_t>(p * (i + 3) % 251);
      }
      ASSERT_TRUE(write_image_file(raw(std::string(kNames[i]) + "." + extension),
                                   image_kind(extension), picture.pixels, kWidth, kHeight)
                      .ok());
    }
  }

  // Back to the start for the next case of a table: an empty final_dir with an empty
  // raw_dir, and the upscaler's folder holding only the stand-in `standin` (none: nothing).
  void start_over(const char* standin) {
    fs::remove_all(folders_.final_dir);
    fs::create_directories(*folders_.raw_dir);
    fs::remove_all(dir_ / "bin");
    fs::create_directories(dir_ / "bin");
    if (standin != nullptr) install_standin(standin);
  }

  // Puts the stand-in with this behaviour where the stage looks for the upscaler.
  void install_standin(const std::string& behaviour) {
    fs::create_symlink(
        framora::testing::build_dir() / "tests" / "standins" / ("standin-upscaler-" + behaviour),
        upscaler());
  }

  void run(std::uint32_t scale, const std::string& format) {
    EXPECT_TRUE(run_upscale_stage(folders_, scale, image_kind(format), dirs_).ok());
  }

  fs::path upscaler() const { return dir_ / "bin" / "realesrgan-ncnn-vulkan"; }

  // The arguments the stand-in received, or nothing when it did not run.
  std::vector<std::string> received_args() const {
    std::ifstream in(upscaler().string() + ".args");
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

  std::vector<std::string> expected_args(const std::string& scale, const std::string& model,
                                         const std::string& format) const {
    return {"-i", platform::display_path(*folders_.raw_dir),
            "-o", platform::display_path(folders_.final_dir),
            "-s", scale,
            "-t", "128",
            "-n", model,
            "-m", platform::display_path(dir_ / "resources" / "bin" / "models"),
            "-f", format};
  }

  fs::path raw(const std::string& name) const { return *folders_.raw_dir / name; }
  fs::path final_file(const std::string& name) const { return folders_.final_dir / name; }

  // The names in final_dir.
  std::set<std::string> final_names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folders_.final_dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::set<std::string> scene_files(const std::string& extension) const {
    std::set<std::string> names;
    for (const char* name : kNames) names.insert(std::string(name) + "." + extension);
    return names;
  }

  // Checks that every scene picture in final_dir is exactly `scale` times the original.
  void expect_enlarged(std::uint32_t scale, const std::string& extension) const {
    EXPECT_FALSE(fs::exists(*folders_.raw_dir));
    EXPECT_EQ(final_names(), scene_files(extension)) << "nothing lost, nothing left over";
    for (const auto& name : scene_files(extension)) {
      auto picture = read_image_file(final_file(name));
      ASSERT_TRUE(picture.ok()) << name << ": " << picture.error();
      EXPECT_EQ(picture->width, kWidth * scale) << name;
      EXPECT_EQ(picture->height, kHeight * scale) << name;
    }
  }

  TempDir dir_;
  OutputFolders folders_;
  platform::ProgramDirs dirs_;
};

TEST_F(UpscaleStageTest, UpscalerEnlargesTheWholeFolderWithTheModelOfTheScale) {
  const struct {
    std::uint32_t scale;
    const char* format;
    const char* model;
  } cases[] = {
      {2, "jpg", "realesr-animevideov3-x2"},
      {3, "png", "realesr-animevideov3-x3"},
      {4, "webp", "realesr-animevideov3-x4"},
      {5, "jpg", "realesr-animevideov3-x2"},  // Above 4: the value itself with the x2 model.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    start_over("enlarges");
    write_pictures(c.format);
    LogCapture log;
    run(c.scale, c.format);
    EXPECT_EQ(received_args(), expected_args(std::to_string(c.scale), c.model, c.format));
    expect_enlarged(c.scale, c.format);
    EXPECT_EQ(log.count(info, kStarted), 1u);
    EXPECT_EQ(log.records().size(), 1u) << "nothing else is logged";
  }
}

// Every way the upscaler can let the run down ends with every picture enlarged on the CPU
// with Lanczos3 and raw_dir gone.
TEST_F(UpscaleStageTest, CpuEnlargesWhateverTheUpscalerDidNotProduce) {
  const struct {
    const char* name;
    const char* standin;  // Nothing: no upscaler installed.
    bool executable_dir_known;
    bool resource_dir_known;
    std::vector<std::pair<spdlog::level::level_enum, std::string>> records;
  } cases[] = {
      // clang-format off
      {"exits with code 1",          "fails",          true,  true,  {{err, std::string(kFailed) + "[0 llvmpipe]  queueC=0[1]\nvkCreateInstance failed -9\n"}, {warn, kFallback}}},
      {"dies from a signal",         "crashes",        true,  true,  {{err, std::string(kFailed) + "Segmentation fault in vkQueueSubmit\n"}, {warn, kFallback}}},
      {"exits 0 and writes nothing", "writes_nothing", true,  true,  {{info, kStarted}, {warn, "⚠️ 超分程序未生成 3 张图片，改用 CPU 放大..."}}},
      {"is missing",                 nullptr,          true,  true,  {{err, std::string(kCannotStart) + "No such file or directory"}, {warn, kFallback}}},
      {"has no folder",              nullptr,          false, true,  {{warn, kFallback}}},
      {"has no models folder",       "enlarges",       true,  false, {{err, std::string(kCannotStart) + "the resource folder with the models is unknown"}, {warn, kFallback}}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_over(c.standin);
    write_pictures("png");
    std::vector<RgbImage> originals;
    for (const auto& name : scene_files("png")) originals.push_back(*read_image_file(raw(name)));
    dirs_.executable_dir = c.executable_dir_known ? std::optional(dir_ / "bin") : std::nullopt;
    dirs_.resource_dir = c.resource_dir_known ? std::optional(dir_ / "resources") : std::nullopt;

    LogCapture log;
    run(3, "png");
    expect_enlarged(3, "png");
    std::size_t i = 0;
    for (const auto& name : scene_files("png")) {
      // PNG is lossless, so the file holds exactly what the Lanczos3 resize made.
      EXPECT_EQ(read_image_file(final_file(name))->pixels,
                enlarge_on_cpu(originals[i++], 3)->pixels)
          << name;
    }
    std::vector<std::string> expected;
    for (const auto& [level, text] : c.records) {
      expected.push_back(std::string(spdlog::level::to_string_view(level).data()) + "|" + text);
    }
    EXPECT_EQ(log.records(), expected);
  }
}

TEST_F(UpscaleStageTest, PicturesNothingCanEnlargeAreKeptAtTheirOwnSize) {
  for (const char* standin : {"enlarges", "fails"}) {
    SCOPED_TRACE(standin);
    start_over(standin);
    fs::create_directories(*folders_.raw_dir / "folder");
    write_pictures("jpg");
    // The second picture is broken; a folder and an unfinished writer's temporary file are
    // not pictures and go with raw_dir.
    std::ofstream(raw("scene_002_00-00-01.27.jpg"), std::ios::trunc) << "half a picture";
    std::ofstream(*folders_.raw_dir / "folder" / "scene_009_00-00-09.00.jpg") << "x";
    std::ofstream(raw(".scene_004_00-00-03.00.jpg.77-1.tmp")) << "x";

    LogCapture log;
    run(2, "jpg");
    EXPECT_FALSE(fs::exists(*folders_.raw_dir));
    EXPECT_EQ(final_names(), scene_files("jpg"));
    EXPECT_EQ(framora::testing::read_file(final_file("scene_002_00-00-01.27.jpg")),
              "half a picture");
    for (const char* name : {"scene_001_00-00-00.07.jpg", "scene_003_00-00-02.80.jpg"}) {
      EXPECT_EQ(read_image_file(final_file(name))->width, kWidth * 2) << name;
    }
    EXPECT_TRUE(log.contains(warn, std::string(kKeptAtOwnSize) + "scene_002_00-00-01.27.jpg ("));
  }
}

TEST_F(UpscaleStageTest, AnOlderPictureInFinalDirIsNotTakenForAnEnlargedOne) {
  // A run at 1x of the same video left pictures of the same names in final_dir.
  write_pictures("jpg");
  for (const auto& name : scene_files("jpg")) {
    fs::copy_file(raw(name), final_file(name));
    fs::last_write_time(final_file(name), fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  install_standin("writes_nothing");
  run(4, "jpg");
  expect_enlarged(4, "jpg");
}

TEST_F(UpscaleStageTest, RawDirStaysWhenAPictureCanGoNowhere) {
  write_pictures("jpg");
  // A folder in final_dir has the name of a picture: neither the enlarged picture nor the
  // original can take its place.
  fs::create_directories(final_file("scene_002_00-00-01.27.jpg") / "inside");
  LogCapture log;
  run(2, "jpg");  // No upscaler installed.
  EXPECT_TRUE(fs::exists(raw("scene_002_00-00-01.27.jpg")));
  EXPECT_EQ(read_image_file(final_file("scene_001_00-00-00.07.jpg"))->width, kWidth * 2);
  EXPECT_EQ(read_image_file(final_file("scene_003_00-00-02.80.jpg"))->width, kWidth * 2);
  EXPECT_TRUE(log.contains(err, "❌ 图片无法移出临时文件夹 "));
}

TEST_F(UpscaleStageTest, AnEmptyRunStillStartsTheUpscalerAndRemovesRawDir) {
  install_standin("enlarges");
  LogCapture log;
  run(2, "jpg");
  EXPECT_EQ(received_args(), expected_args("2", "realesr-animevideov3-x2", "jpg"));
  EXPECT_FALSE(fs::exists(*folders_.raw_dir));
  EXPECT_TRUE(final_names().empty());
  EXPECT_TRUE(log.contains(info, kStarted));
}

TEST_F(UpscaleStageTest, RawDirWhoseListingFailsPartWayStays) {
  write_pictures("png");
  const std::set<std::string> raw_names = scene_files("png");
  listing_fault_folder = fs::canonical(*folders_.raw_dir).string();
  listing_fault_entries = 1;
  listing_fault_armed = true;
  LogCapture log;
  run(2, "png");  // No upscaler installed: the CPU would enlarge what it listed.
  listing_fault_armed = false;
  // The pictures it never listed are still there, and so is every other one.
  std::set<std::string> kept;
  for (const auto& entry : fs::directory_iterator(*folders_.raw_dir)) {
    kept.insert(entry.path().filename().string());
  }
  EXPECT_EQ(kept, raw_names);
  EXPECT_TRUE(log.contains(err, "❌ 无法读取临时文件夹 "));
}

TEST_F(UpscaleStageTest, CancelEndsAHangingUpscalerWithItsGroupAndKeepsEveryPicture) {
  write_pictures("jpg");
  std::vector<std::string> originals;
  for (const auto& name : scene_files("jpg")) originals.push_back(testing::read_file(raw(name)));
  install_standin("hangs");
  const fs::path pids_file = upscaler().string() + ".pids";

  std::atomic<bool> cancel{false};
  LogCapture log;
  Result<void> outcome = fail("not run");
  std::thread stage([&] {
    outcome = run_upscale_stage(folders_, 2, ImageKind::kJpeg, dirs_, [&] { return cancel.load(); });
  });
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(pids_file); }));
  pid_t upscaler_pid = 0;
  pid_t helper_pid = 0;
  std::ifstream(pids_file) >> upscaler_pid >> helper_pid;
  EXPECT_TRUE(testing::process_alive(upscaler_pid));
  EXPECT_TRUE(testing::process_alive(helper_pid));
  cancel = true;
  stage.join();

  EXPECT_TRUE(outcome.ok());
  EXPECT_FALSE(testing::process_alive(upscaler_pid));
  EXPECT_TRUE(testing::wait_until([&] { return !testing::process_alive(helper_pid); }));
  // Every picture stays in raw_dir, untouched; the half-written counterpart is gone and
  // nothing was enlarged on the CPU after the cancel.
  std::size_t i = 0;
  for (const auto& name : scene_files("jpg")) {
    EXPECT_EQ(testing::read_file(raw(name)), originals[i++]) << name;
  }
  EXPECT_EQ(final_names(), std::set<std::string>{".temp_raw_1x"});
  EXPECT_FALSE(log.contains(warn, kFallback));
  EXPECT_TRUE(log.contains(warn, "⚠️ 删除未完成的超分图片: scene_001_00-00-00.07.jpg"));
}

TEST_F(UpscaleStageTest, CancelBetweenCpuPicturesStopsThereAndKeepsRawDir) {
  write_pictures("png");
  int asked = 0;
  // No upscaler: the CPU enlarges the first picture, and the cancel comes before the second.
  auto outcome = run_upscale_stage(folders_, 2, ImageKind::kPng, dirs_, [&] { return ++asked > 1; });
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(final_names(), (std::set<std::string>{".temp_raw_1x", "scene_001_00-00-00.07.png"}));
  EXPECT_EQ(read_image_file(final_file("scene_001_00-00-00.07.png"))->width, kWidth * 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(*folders_.raw_dir), fs::directory_iterator()), 3);
}

TEST_F(UpscaleStageTest, FullDiskKeepsEveryPictureAtItsOwnSizeAndSaysSo) {
  // Pictures of noise: a few hundred bytes at their own size, many times that enlarged. The
  // disk holds the three, one page each; the file-size limit only pictures at their own size.
  testing::SmallDisk disk(dir_ / "small", 12 * 1024, 1024);
  folders_.final_dir = disk.path() / "clip";
  folders_.raw_dir = folders_.final_dir / ".temp_raw_1x";
  fs::create_directories(*folders_.raw_dir);
  std::vector<std::string> originals;
  for (const char* name : kNames) {
    RgbImage noise{8, 8, std::vector<std::uint8_t>(8 * 8 * 3)};
    for (auto& byte : noise.pixels) byte = static_cast<std::uint8_t>(std::rand());
    const fs::path path = raw(std::string(name) + ".png");
    ASSERT_TRUE(write_image_file(path, ImageKind::kPng, noise.pixels, 8, 8).ok());
    originals.push_back(testing::read_file(path));
  }
  install_standin("enlarges");  // Fails to write too, and exits 1.

  auto outcome = run_upscale_stage(folders_, 4, ImageKind::kPng, dirs_);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), disk.mounted() ? "No space left on device" : "File too large");
  // Every picture is whole in final_dir at its own size; nothing else is left anywhere.
  EXPECT_FALSE(fs::exists(*folders_.raw_dir));
  EXPECT_EQ(final_names(), scene_files("png"));
  std::size_t i = 0;
  for (const auto& name : scene_files("png")) {
    EXPECT_EQ(testing::read_file(final_file(name)), originals[i++]) << name;
  }
}

}  // namespace
}  // namespace framora::output
