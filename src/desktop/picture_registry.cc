#include "desktop/picture_registry.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace framora::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPictureTypes = {{
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".webp", "image/webp"},
}};

// Whether `path` is `folder` itself or lies below it; both are resolved absolute paths.
bool is_within(const fs::path& folder, const fs::path& path) {
  auto folder_it = folder.begin();
  auto path_it = path.begin();
  for (; folder_it != folder.end(); ++folder_it, ++path_it) {
    if (path_it == path.end()) return false;
    // A trailing separator shows up as one empty element; it matches anything.
    if (folder_it->empty()) continue;
    if (*folder_it != *path_it) return false;
  }
  return true;
}

}  // namespace

void PictureRegistry::allow_folder(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::canonical(folder, error);
  if (error || !fs::is_directory(resolved, error)) return;
  platform::MutexLock lock(mutex_);
  folders_.insert(std::move(resolved));
}

std::optional<fs::path> PictureRegistry::output_folder(const fs::path& folder) const {
  if (!folder.is_absolute()) return std::nullopt;
  std::error_code error;
  fs::path resolved = fs::canonical(folder, error);
  if (error || !fs::is_directory(resolved, error)) return std::nullopt;
  platform::MutexLock lock(mutex_);
  const bool allowed = std::any_of(folders_.begin(), folders_.end(),
                                   [&](const fs::path& f) { return is_within(f, resolved); });
  if (!allowed) return std::nullopt;
  return resolved;
}

std::optional<std::string_view> PictureRegistry::may_show(const fs::path& resolved) const {
  {
    platform::MutexLock lock(mutex_);
    const bool allowed = std::any_of(folders_.begin(), folders_.end(), [&](const fs::path& f) {
      return is_within(f, resolved) && f != resolved;
    });
    if (!allowed) return std::nullopt;
  }
  const std::string extension = platform::ascii_lower(resolved.extension().string());
  const auto type = std::find_if(kPictureTypes.begin(), kPictureTypes.end(),
                                 [&](const auto& entry) { return entry.first == extension; });
  if (type == kPictureTypes.end()) return std::nullopt;
  return type->second;
}

PictureFile PictureRegistry::open(const fs::path& path) const {
  PictureFile answer;
  answer.status = PictureFile::Access::kForbidden;
  if (!path.is_absolute()) return answer;

  // Resolve links and "..", so a link inside a folder cannot lead out of it.
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(path, error);
  if (error || !may_show(resolved)) return answer;

  platform::UniqueFd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR) answer.status = PictureFile::Access::kNotFound;
    return answer;
  }
  // A folder on the way may have been swapped for a link to elsewhere since the check, and
  // O_NOFOLLOW guards only the last step. What counts is the file that was opened: the path
  // the kernel knows it by must pass the same rule.
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), error);
  const std::optional<std::string_view> type = error ? std::nullopt : may_show(opened);
  struct stat info {};
  if (!type || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return answer;
  answer.status = PictureFile::Access::kOk;
  answer.fd = std::move(fd);
  answer.size = static_cast<long long>(info.st_size);
  answer.content_type = std::string(*type);
  return answer;
}

}  // namespace framora::desktop
