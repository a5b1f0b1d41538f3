// Which files the program takes for a video: the extensions the window's open dialog offers
// (the page keeps the same list in ui/src/formats.ts, held to this one by a test; the packages
// name them as MIME types in cmake/packaging.cmake).
#ifndef FRAMORA_MEDIA_VIDEO_FILES_H_
#define FRAMORA_MEDIA_VIDEO_FILES_H_

#include <array>
#include <filesystem>
#include <string_view>

namespace framora::media {

inline constexpr std::array<std::string_view, 4> kVideoExtensions = {"mp4", "avi", "mov", "mkv"};

// Whether `path` ends in "." and one of kVideoExtensions, in any letter case. A name that
// is only an extension (".mp4") is not a video.
bool has_video_extension(const std::filesystem::path& path);

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_VIDEO_FILES_H_
