#include "output/upscale_stage.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "output/image_codec.h"
#include "output/lanczos_resize.h"
#include "platform/paths.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::output {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUpscalerName = "realesrgan-ncnn-vulkan";
constexpr std::string_view kTileSize = "128";

// Timestamps of some file systems are as coarse as two seconds: an enlarged picture written
// just after the stage started may look that much older.
constexpr auto kTimestampSlack = std::chrono::seconds(3);

std::string_view model_for(std::uint32_t scale_factor) {
  switch (scale_factor) {
    case 4:
      return "realesr-animevideov3-x4";
    case 3:
      return "realesr-animevideov3-x3";
    default:
      return "realesr-animevideov3-x2";
  }
}

// What the upscaler writes to standard error, as text of lines each ending in a line feed.
std::string error_text(const std::string& std_err) {
  std::string text = platform::utf8_lossy(std_err);
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

// Runs the upscaler over the whole of raw_dir. True only when it exited with code 0.
bool run_upscaler(const OutputFolders& folders, std::uint32_t scale_factor,
                  const std::string& image_format, const platform::ProgramDirs& dirs) {
  const auto program = upscaler_path(dirs);
  if (!program) return false;  // No command can be built: straight to the CPU.
  const auto models = upscaler_models_dir(dirs);
  if (!models) {
    spdlog::error("❌ 子进程唤醒失败: {}", "the resource folder with the models is unknown");
    return false;
  }
  const std::vector<std::string> args = {
      "-i", platform::display_path(*folders.raw_dir),
      "-o", platform::display_path(folders.final_dir),
      "-s", std::to_string(scale_factor),
      "-t", std::string(kTileSize),
      "-n", std::string(model_for(scale_factor)),
      "-m", platform::display_path(*models),
      "-f", image_format,
  };
  auto ended = platform::run_and_collect(*program, args);
  if (!ended) {
    spdlog::error("❌ 子进程唤醒失败: {}", ended.error());
    return false;
  }
  if (ended->status.succeeded()) {
    spdlog::info("✅ 硬件加速批处理完毕！释放 GPU...");
    return true;
  }
  spdlog::error("❌ Real-ESRGAN 核心异常: {}", error_text(ended->std_err));
  return false;
}

// One file of raw_dir and what became of it.
struct Picture {
  fs::path source;    // In raw_dir.
  bool done = false;  // Its enlarged counterpart, or itself, is in final_dir.
  std::string why;    // Why the CPU could not enlarge it.
};

// The regular files of raw_dir with a picture extension, by name; nothing when the folder
// cannot be listed. Entries that cannot be read are left out, and so is everything else (a
// writer's unfinished temporary file, a folder): they go with raw_dir.
std::optional<std::vector<Picture>> list_pictures(const fs::path& raw_dir) {
  std::error_code error;
  fs::directory_iterator it(raw_dir, error);
  if (error) {
    spdlog::error("❌ 无法读取临时文件夹 {}: {}", platform::display_path(raw_dir), error.message());
    return std::nullopt;
  }
  std::vector<Picture> pictures;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && kind_from_extension(it->path())) {
      pictures.push_back(Picture{it->path(), false, {}});
    }
    if (error) break;
  }
  std::sort(pictures.begin(), pictures.end(),
            [](const Picture& a, const Picture& b) { return a.source < b.source; });
  return pictures;
}

// Whether the upscaler wrote `picture`'s counterpart in this run: same base name, the
// extension of the requested format, written since the stage started.
bool upscaled(const Picture& picture, const OutputFolders& folders, std::string_view extension,
              fs::file_time_type started) {
  fs::path target = folders.final_dir / picture.source.filename();
  target.replace_extension(extension);
  std::error_code error;
  if (!fs::is_regular_file(target, error)) return false;
  const auto written = fs::last_write_time(target, error);
  return !error && written + kTimestampSlack >= started;
}

// Decodes `source`, enlarges it and writes it under the same name into final_dir.
Result<void> enlarge_file(const fs::path& source, const fs::path& final_dir,
                          std::uint32_t scale_factor) {
  try {
    auto picture = read_image_file(source);
    if (!picture) return fail(picture.error());
    auto enlarged = enlarge_on_cpu(*picture, scale_factor);
    if (!enlarged) return fail(enlarged.error());
    picture.value() = {};  // Only one full picture at a time beside the enlarged one.
    const fs::path target = final_dir / source.filename();
    return write_image_file(target, *kind_from_extension(target), enlarged->pixels, enlarged->width,
                            enlarged->height);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

// Enlarges every picture not done yet on the CPU, one after the other.
void enlarge_on_cpu_each(std::vector<Picture>& pictures, const fs::path& final_dir,
                         std::uint32_t scale_factor) {
  for (Picture& picture : pictures) {
    if (picture.done) continue;
    auto enlarged = enlarge_file(picture.source, final_dir, scale_factor);
    picture.done = enlarged.ok();
    if (!enlarged) picture.why = enlarged.error();
  }
}

// Moves every picture that nothing could enlarge into final_dir at its own size, so that the
// run's records name files that exist. True when none is left in raw_dir.
bool keep_the_rest_at_their_own_size(std::vector<Picture>& pictures, const fs::path& final_dir) {
  bool all_out = true;
  for (Picture& picture : pictures) {
    if (picture.done) continue;
    const fs::path target = final_dir / picture.source.filename();
    std::error_code error;
    fs::rename(picture.source, target, error);
    if (error) {
      spdlog::error("❌ 图片无法移出临时文件夹 {}: {}", platform::display_path(picture.source),
                    error.message());
      all_out = false;
      continue;
    }
    picture.done = true;
    spdlog::warn("⚠️ 图片未能放大，以原始尺寸保存: {} ({})",
                 platform::path_to_text(target.filename()), picture.why);
  }
  return all_out;
}

}  // namespace

std::optional<fs::path> upscaler_path(const platform::ProgramDirs& dirs) {
  if (!dirs.executable_dir) return std::nullopt;
  return *dirs.executable_dir / kUpscalerName;
}

std::optional<fs::path> upscaler_models_dir(const platform::ProgramDirs& dirs) {
  if (!dirs.resource_dir) return std::nullopt;
  return *dirs.resource_dir / "bin" / "models";
}

void run_upscale_stage(const OutputFolders& folders, std::uint32_t scale_factor,
                       const std::string& image_format, const platform::ProgramDirs& dirs) {
  if (!folders.raw_dir) return;
  const fs::path& raw_dir = *folders.raw_dir;
  const auto started = fs::file_time_type::clock::now();
  const bool succeeded = run_upscaler(folders, scale_factor, image_format, dirs);
  if (!succeeded) {
    spdlog::warn("⚠️ AI 集群拉起失败，强制切入 CPU 算力降级方案...");
  }

  auto pictures = list_pictures(raw_dir);
  if (!pictures) return;  // Nothing can be checked, so raw_dir stays.

  if (succeeded) {
    const std::string_view extension = extension_of(image_kind(image_format));
    std::size_t missing = 0;
    for (Picture& picture : *pictures) {
      picture.done = upscaled(picture, folders, extension, started);
      if (!picture.done) ++missing;
    }
    if (missing > 0) {
      spdlog::warn("⚠️ 超分程序未生成 {} 张图片，改用 CPU 放大...", missing);
    }
  }
  enlarge_on_cpu_each(*pictures, folders.final_dir, scale_factor);
  if (!keep_the_rest_at_their_own_size(*pictures, folders.final_dir)) return;

  std::error_code ignored;
  fs::remove_all(raw_dir, ignored);
}

}  // namespace framora::output
