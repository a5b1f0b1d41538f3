/*
 * Writes and reads back the completion mark of a video's picture folder. mark_complete first
 * checks that every picture of the result is a regular file. It then stores the settings (video
 * byte size plus run settings) beside the result's JSON form, with frame numbers added, and
 * replaces the mark file. find_complete_set rebuilds the settings from the current request and
 * video and compares them with the stored ones. It then rebuilds the result with each picture path
 * moved inside the given folder, and gives nothing on any mismatch, missing picture or unexpected
 * shape.
 */
#include "cli/complete_set.h"

#include <system_error>

#include "output/image_format.h"
#include "platform/file.h"
#include "platform/json.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/json_codec.h"

namespace framora::cli {

namespace {

namespace fs = std::filesystem;

// What decides the pictures of a run, in the form the mark keeps.
Json settings_of(const extract::ExtractionRequest& request, std::uintmax_t video_size) {
  Json settings = Json::object();
  // Storing the size means a video rewritten to another length no longer matches the mark.
  settings["video_size"] = video_size;
  settings["scene_threshold"] = request.scene_threshold;
  settings["min_scene_frames"] = request.min_scene_frames;
  settings["scale_factor"] = request.scale_factor;
  // The format is kept as its extension text, so both sides of the later comparison are plain JSON
  // strings.
  settings["image_format"] = output::extension_of(request.image_format);
  return settings;
}

bool is_file(const fs::path& path) {
  std::error_code error;
  // The error_code overload gives false instead of throwing when the path cannot be examined.
  return fs::is_regular_file(path, error);
}

}  // namespace

Result<void> mark_complete(const extract::ExtractionRequest& request,
                           const extract::ExtractionResult& result) {
  // Checked before anything is written, so a missing picture leaves neither a mark nor a temporary
  // file.
  for (const extract::KeyFrameRecord& record : result.frames) {
    if (!is_file(platform::path_from_text(record.path)))
      return fail("a picture is missing: " + record.path);
  }
  std::error_code error;
  const std::uintmax_t video_size =
      fs::file_size(platform::path_from_text(request.video_path), error);
  if (error) return fail("the video's size is unknown: " + error.message());
  Json mark = Json::object();
  mark["settings"] = settings_of(request, video_size);
  Json stored = shell::to_json(result);
  // The page's form of a result has no frame numbers; the mark keeps them beside it.
  for (std::size_t i = 0; i < result.frames.size(); ++i) {
    stored["frames"][i]["frame_number"] = result.frames[i].frame_number;
  }
  mark["result"] = std::move(stored);
  return platform::replace_file(platform::path_from_text(result.output_dir) / kCompleteSetFileName,
                                json_text(mark, 1));
}

std::optional<extract::ExtractionResult> find_complete_set(
    const fs::path& final_dir, const extract::ExtractionRequest& request) {
  const auto text = platform::read_text_file(final_dir / kCompleteSetFileName);
  if (!text) return std::nullopt;
  std::error_code error;
  const std::uintmax_t video_size =
      fs::file_size(platform::path_from_text(request.video_path), error);
  if (error) return std::nullopt;
  // With exceptions off, unreadable text yields a discarded value, for which is_object is false.
  const Json mark = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!mark.is_object() || !mark.contains("settings") || !mark.contains("result")) {
    return std::nullopt;
  }
  // Compared as the same JSON, so the float sensitivity goes through the same conversion.
  if (mark["settings"] != Json::parse(json_text(settings_of(request, video_size)))) {
    return std::nullopt;
  }
  try {
    const Json& stored = mark["result"];
    extract::ExtractionResult result;
    result.video_name = stored.at("video_name").get<std::string>();
    // The folder asked about, not the one recorded, so another spelling of the same folder shows
    // up in every returned path.
    result.output_dir = platform::path_to_text(final_dir);
    for (const Json& frame : stored.at("frames")) {
      extract::KeyFrameRecord record;
      record.scene_index = frame.at("scene_index").get<std::uint32_t>();
      record.timestamp = frame.at("timestamp").get<double>();
      record.frame_number = frame.at("frame_number").get<std::uint64_t>();
      const fs::path file =
          platform::path_from_text(frame.at("path").get<std::string>()).filename();
      record.path = platform::path_to_text(final_dir / file);
      if (!is_file(final_dir / file)) return std::nullopt;
      result.frames.push_back(std::move(record));
    }
    result.total_scenes = static_cast<std::uint32_t>(result.frames.size());
    // The stored total must equal the frames read back, so a mark with frames removed is refused.
    if (stored.at("total_scenes").get<std::uint32_t>() != result.total_scenes) {
      return std::nullopt;
    }
    return result;
  } catch (const Json::exception&) {
    return std::nullopt;  // A mark of another shape is no mark.
  }
}

}  // namespace framora::cli
