// The output folders that runs of this process created, and so which local pictures the page
// may show (the picture files inside them, and nothing else) and which folders the opener may
// show in the file manager (those folders, and nothing else).
//
// The back end's wiring adds each run's folders as they become known; the picture scheme asks
// open() for every request, the opener output_folder(). Thread-safe: folders are added from
// worker threads and looked up on the window's thread.
#ifndef FRAMORA_DESKTOP_PICTURE_REGISTRY_H_
#define FRAMORA_DESKTOP_PICTURE_REGISTRY_H_

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/mutex.h"

namespace framora::desktop {

// The answer to one picture request.
struct PictureFile {
  enum class Access { kOk, kForbidden, kNotFound };
  Access status = Access::kNotFound;
  platform::UniqueFd fd;     // kOk: an open descriptor of the file.
  long long size = 0;        // kOk: the file's size in bytes.
  std::string content_type;  // kOk: "image/jpeg", "image/png" or "image/webp".
};

class PictureRegistry {
 public:
  // Allows the pictures directly inside `folder` and inside its subfolders. The folder is
  // resolved (symbolic links, "..") now; a folder that does not exist is ignored.
  void allow_folder(const std::filesystem::path& folder) EXCLUDES(mutex_);

  // Opens the picture at `path` (an absolute path) if it may be shown: after resolving every
  // symbolic link, it is a regular file whose extension is jpg, jpeg, png or webp (any case),
  // inside an allowed folder. The rule is checked again on the file actually opened, so a
  // folder swapped for a link between the check and the open serves nothing. A path that
  // does not exist answers kNotFound; anything else that fails the rule answers kForbidden.
  PictureFile open(const std::filesystem::path& path) const EXCLUDES(mutex_);

  // `folder` resolved (symbolic links, ".."), when it is an allowed folder or a folder inside
  // one; otherwise nothing (also for a relative path or one that does not exist).
  std::optional<std::filesystem::path> output_folder(const std::filesystem::path& folder) const
      EXCLUDES(mutex_);

 private:
  // The content type of a resolved path inside an allowed folder with a picture extension.
  std::optional<std::string_view> may_show(const std::filesystem::path& resolved) const
      EXCLUDES(mutex_);

  mutable platform::Mutex mutex_;
  std::set<std::filesystem::path> folders_ GUARDED_BY(mutex_);  // Resolved paths.
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PICTURE_REGISTRY_H_
