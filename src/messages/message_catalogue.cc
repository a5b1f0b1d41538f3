/*
 * Holds the fixed English/Chinese message table and two ways to read it: message_catalogue() hands
 * out the whole table as a span, and translate() scans it by key for one text. Both read constant
 * data only.
 */
#include "messages/message_catalogue.h"

#include <array>

namespace framora::messages {

namespace {

// The declared size must equal the entry count: fewer initialisers would leave trailing entries
// with empty key and texts, which the catalogue test's key-length check catches, and more would
// not compile.
constexpr std::array<MessageEntry, 21> kEntries{{
    {"ffmpeg_not_found", "Built-in FFmpeg engine not found, please check the bundle path",
     "未找到内置的 FFmpeg 引擎，请确认打包路径是否正确"},
    {"ffmpeg_run_failed", "Failed to run FFmpeg",
     "运行 FFmpeg 失败"},
    {"parse_video_failed", "Cannot parse video resolution, please check if the video file is corrupted",
     "无法解析视频分辨率，请检查视频文件是否损坏"},
    {"create_dir_failed", "Failed to create output directory",
     "创建输出目录失败"},
    {"create_temp_dir_failed", "Failed to create temporary directory",
     "创建临时流转目录失败"},
    {"ffmpeg_pipe_failed", "Failed to start FFmpeg pipeline",
     "启动 FFmpeg 管道失败"},
    {"capture_output_failed", "Cannot capture FFmpeg output stream",
     "无法捕获 FFmpeg 输出流"},
    {"image_encode_error", "Image encoding failed",
     "图片编码失败"},
    {"io_thread_error", "Background IO thread error",
     "后台 IO 线程异常"},
    {"io_pool_crash", "Async write thread pool crashed",
     "异步写盘线程池崩溃"},
    {"realesrgan_error", "Real-ESRGAN core error",
     "Real-ESRGAN 核心异常"},
    {"subprocess_failed", "Subprocess wake-up failed",
     "子进程唤醒失败"},
    {"keyframe_hit", "Keyframe detected",
     "命中关键帧"},
    {"flash_filter_skip", "Blocked flash/interference",
     "拦截疑似瞬时干扰/闪光灯"},
    {"task_cancelled", "Task cancelled by user",
     "任务被用户取消"},
    {"waiting_io_queue", "Video stream exhausted, waiting for IO queue to clear",
     "视频流已干涸，等待底层 IO 队列清空"},
    {"start_ai_batch", "Starting GPU AI cluster, batch super-resolution",
     "启动显卡 AI 集群，执行批量超分重构"},
    {"gpu_batch_done", "GPU batch processing complete! Releasing GPU",
     "硬件加速批处理完毕！释放 GPU"},
    {"cpu_fallback", "AI cluster failed, falling back to CPU",
     "AI 集群拉起失败，强制切入 CPU 算力降级方案"},
    {"extraction_running", "Another extraction is already running, please wait for it or cancel it",
     "已有提取任务正在运行，请等待其完成或取消"},
    {"no_gpu_for_upscaler", "No GPU for the AI upscaler, enlarging on the CPU",
     "没有可供 AI 超分使用的显卡，改用 CPU 放大"},
}};

}  // namespace

// The span views static storage, so it stays valid for the whole program.
std::span<const MessageEntry> message_catalogue() { return kEntries; }

std::string translate(std::string_view key, std::string_view language) {
  // Exact, case-sensitive match: zh-CN, ZH or zh with a trailing space all get English.
  const bool chinese = language == "zh";
  // A linear scan; keys compare byte for byte and the first match wins.
  for (const MessageEntry& entry : kEntries) {
    if (entry.key == key) return std::string(chinese ? entry.chinese : entry.english);
  }
  // No entry has an empty key, so an empty key also comes back as itself.
  return std::string(key);
}

}  // namespace framora::messages
