#include "output/upscale_stage.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include <spdlog/spdlog.h>

#include "messages/message_catalogue.h"
#include "output/image_file.h"
#include "output/lanczos_resize.h"
#include "output/upscaler_choice.h"
#include "platform/paths.h"
#include "platform/subprocess.h"
#include "platform/text.h"

namespace framora::output {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUpscalerName = "realesrgan-ncnn-vulkan";
constexpr std::string_view kTileSize = "128";

// Logged when a cancel stops the stage: the pictures stay at their own size in raw_dir.
constexpr char kCancelledRecord[] =
    "⚠️ 任务被用户取消，超分已停止，图片留在临时文件夹";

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

enum class UpscalerEnd { kSucceeded, kFailed, kNoGpu, kCancelled };

// The line that says why the upscaler was not started, in both of the catalogue's languages.
void log_no_gpu(const std::string& reason) {
  spdlog::warn("⚠️ {} ({}): {}", messages::translate(messages::kNoGpuForUpscaler, "zh"),
               messages::translate(messages::kNoGpuForUpscaler, "en"), reason);
}

// Runs the upscaler over the whole of raw_dir until it ends or `cancelled` says so.
UpscalerEnd run_upscaler(const OutputFolders& folders, std::uint32_t scale_factor,
                         ImageKind image_format, const platform::ProgramDirs& dirs,
                         const platform::StopRequest& cancelled) {
  const auto program = upscaler_path(dirs);
  if (!program) return UpscalerEnd::kFailed;  // No command can be built: straight to the CPU.
  // Only a program that is there is worth asking Vulkan for; a missing one fails to start.
  std::error_code error;
  if (fs::exists(*program, error)) {
    const UpscalerChoice choice = choose_upscaler_here();
    if (!choice.use_upscaler) {
      log_no_gpu(choice.reason);
      return UpscalerEnd::kNoGpu;
    }
  }
  const auto models = upscaler_models_dir(dirs);
  if (!models) {
    spdlog::error("❌ 子进程唤醒失败: {}", "the resource folder with the models is unknown");
    return UpscalerEnd::kFailed;
  }
  const std::vector<std::string> args = {
      "-i", platform::display_path(*folders.raw_dir),
      "-o", platform::display_path(folders.final_dir),
      "-s", std::to_string(scale_factor),
      "-t", std::string(kTileSize),
      "-n", std::string(model_for(scale_factor)),
      "-m", platform::display_path(*models),
      "-f", std::string(extension_of(image_format)),
  };
  auto ended = platform::run_and_collect(*program, args, cancelled);
  if (!ended) {
    spdlog::error("❌ 子进程唤醒失败: {}", ended.error());
    return UpscalerEnd::kFailed;
  }
  if (ended->status.kind == platform::ExitStatus::Kind::kStopped) return UpscalerEnd::kCancelled;
  if (ended->status.succeeded()) {
    spdlog::info("✅ 硬件加速批处理完毕！释放 GPU...");
    return UpscalerEnd::kSucceeded;
  }
  spdlog::error("❌ Real-ESRGAN 核心异常: {}", error_text(ended->std_err));
  return UpscalerEnd::kFailed;
}

// One file of raw_dir and what became of it.
struct Picture {
  fs::path source;    // In raw_dir.
  bool done = false;  // Its enlarged counterpart, or itself, is in final_dir.
  std::string why;    // Why the CPU could not enlarge it.
};

// The regular files of raw_dir with a picture extension, by name; nothing when the folder
// cannot be listed to its end (a listing cut short would leave pictures out, and they would
// go with raw_dir). Entries that cannot be read are left out, and so is everything else (a
// writer's unfinished temporary file, a folder): they go with raw_dir.
std::optional<std::vector<Picture>> list_pictures(const fs::path& raw_dir) {
  std::error_code error;
  std::vector<Picture> pictures;
  for (fs::directory_iterator it(raw_dir, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && kind_from_extension(it->path())) {
      pictures.push_back(Picture{it->path(), false, {}});
    }
  }
  if (error) {
    spdlog::error("❌ 无法读取临时文件夹 {}: {}", platform::display_path(raw_dir), error.message());
    return std::nullopt;
  }
  std::sort(pictures.begin(), pictures.end(),
            [](const Picture& a, const Picture& b) { return a.source < b.source; });
  return pictures;
}

// `picture`'s counterpart from the upscaler: same base name, the requested format's extension.
fs::path counterpart_of(const Picture& picture, const OutputFolders& folders,
                        std::string_view extension) {
  fs::path target = folders.final_dir / picture.source.filename();
  return target.replace_extension(extension);
}

// Whether `file` is a regular file written since the stage started.
bool written_since(const fs::path& file, fs::file_time_type started) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  const auto written = fs::last_write_time(file, error);
  return !error && written + kTimestampSlack >= started;
}

// Whether the upscaler wrote `picture`'s counterpart in this run.
bool upscaled(const Picture& picture, const OutputFolders& folders, std::string_view extension,
              fs::file_time_type started) {
  return written_since(counterpart_of(picture, folders, extension), started);
}

// Removes every counterpart the upscaler wrote in this run that is not a whole picture of the
// enlarged size: an upscaler ended part-way may have left one half written, and a lenient
// decoder would still make a picture of it. The pictures in raw_dir stay, so nothing is lost.
void remove_unfinished_counterparts(const std::vector<Picture>& pictures,
                                    const OutputFolders& folders, std::string_view extension,
                                    std::uint32_t scale_factor, fs::file_time_type started) {
  for (const Picture& picture : pictures) {
    const fs::path target = counterpart_of(picture, folders, extension);
    if (!written_since(target, started)) continue;
    auto original = read_image_file(picture.source);
    auto enlarged = read_image_file(target);
    const bool whole = original && enlarged && is_whole_image_file(target) &&
                       enlarged->width == std::uint64_t{original->width} * scale_factor &&
                       enlarged->height == std::uint64_t{original->height} * scale_factor;
    if (whole || !original) continue;  // Nothing to tell a half picture by: leave it.
    std::error_code error;
    fs::remove(target, error);
    spdlog::warn("⚠️ 删除未完成的超分图片: {}",
                 platform::path_to_text(target.filename()));
  }
}

// Decodes `source`, enlarges it and writes it under the same name into final_dir. `no_room`
// as for write_image_file().
Result<void> enlarge_file(const fs::path& source, const fs::path& final_dir,
                          std::uint32_t scale_factor, bool* no_room) {
  try {
    auto picture = read_image_file(source);
    if (!picture) return fail(picture.error());
    auto enlarged = enlarge_on_cpu(*picture, scale_factor);
    if (!enlarged) return fail(enlarged.error());
    picture.value() = {};  // Only one full picture at a time beside the enlarged one.
    const fs::path target = final_dir / source.filename();
    return write_image_file(target, *kind_from_extension(target), enlarged->pixels, enlarged->width,
                            enlarged->height, no_room);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

// What the CPU's pass over the pictures came to.
struct CpuPass {
  bool cancelled = false;
  std::optional<std::string> disk_full;  // The first write that failed for want of room.
};

// Enlarges every picture not done yet on the CPU, one after the other, until `cancelled`.
CpuPass enlarge_on_cpu_each(std::vector<Picture>& pictures, const fs::path& final_dir,
                            std::uint32_t scale_factor, const platform::StopRequest& cancelled) {
  CpuPass pass;
  for (Picture& picture : pictures) {
    if (picture.done) continue;
    if (cancelled && cancelled()) {
      pass.cancelled = true;
      break;
    }
    bool no_room = false;
    auto enlarged = enlarge_file(picture.source, final_dir, scale_factor, &no_room);
    picture.done = enlarged.ok();
    if (!enlarged) picture.why = enlarged.error();
    if (no_room && !pass.disk_full) pass.disk_full = enlarged.error();
  }
  return pass;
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
  const fs::path file_name =
      platform::path_from_text(platform::executable_file_name(kUpscalerName));
  const fs::path beside = *dirs.executable_dir / file_name;
  const fs::path packaged = dirs.executable_dir->parent_path() / "lib" / "framora" / file_name;
  std::error_code error;
  if (!fs::exists(beside, error) && fs::exists(packaged, error)) return packaged;
  return beside;
}

std::optional<fs::path> upscaler_models_dir(const platform::ProgramDirs& dirs) {
  if (!dirs.resource_dir) return std::nullopt;
  return *dirs.resource_dir / "bin" / "models";
}

Result<void> run_upscale_stage(const OutputFolders& folders, std::uint32_t scale_factor,
                               ImageKind image_format, const platform::ProgramDirs& dirs,
                               const platform::StopRequest& cancelled) {
  if (!folders.raw_dir) return {};
  const fs::path& raw_dir = *folders.raw_dir;
  const std::string_view extension = extension_of(image_format);
  const auto started = fs::file_time_type::clock::now();
  const UpscalerEnd upscaler = run_upscaler(folders, scale_factor, image_format, dirs, cancelled);
  if (upscaler == UpscalerEnd::kCancelled) {
    spdlog::warn(kCancelledRecord);
    if (auto pictures = list_pictures(raw_dir)) {
      remove_unfinished_counterparts(*pictures, folders, extension, scale_factor, started);
    }
    return {};
  }
  const bool succeeded = upscaler == UpscalerEnd::kSucceeded;
  if (upscaler == UpscalerEnd::kFailed) {
    spdlog::warn("⚠️ AI 集群拉起失败，强制切入 CPU 算力降级方案...");
  }

  auto pictures = list_pictures(raw_dir);
  if (!pictures) return {};  // Nothing can be checked, so raw_dir stays.

  if (succeeded) {
    std::size_t missing = 0;
    for (Picture& picture : *pictures) {
      picture.done = upscaled(picture, folders, extension, started);
      if (!picture.done) ++missing;
    }
    if (missing > 0) {
      spdlog::warn("⚠️ 超分程序未生成 {} 张图片，改用 CPU 放大...", missing);
    }
  }
  const CpuPass pass = enlarge_on_cpu_each(*pictures, folders.final_dir, scale_factor, cancelled);
  if (pass.cancelled) {
    spdlog::warn(kCancelledRecord);
    return {};
  }
  if (keep_the_rest_at_their_own_size(*pictures, folders.final_dir)) {
    std::error_code ignored;
    fs::remove_all(raw_dir, ignored);
  }
  if (pass.disk_full) return fail(*pass.disk_full);
  return {};
}

}  // namespace framora::output
