/*
 * Tells a video file from other files by the text after the last dot of its file name, lowercased
 * and looked up in the listed extensions.
 */
#include "media/video_files.h"

#include <algorithm>
#include <string>

#include "platform/paths.h"
#include "platform/text.h"

namespace framora::media {

bool has_video_extension(const std::filesystem::path& path) {
  // Only the last path component is searched, so a dot in a directory name never counts.
  const std::string name = platform::path_to_text(path.filename());
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = platform::ascii_lower(std::string_view(name).substr(dot + 1));
  return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), extension) !=
         kVideoExtensions.end();
}

}  // namespace framora::media
