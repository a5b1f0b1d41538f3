// The page's files (the build of ui/), compiled into the program as a GResource bundle.
//
// Read-only after construction; lookups are safe from any thread.
#ifndef FRAMORA_DESKTOP_PAGE_ASSETS_H_
#define FRAMORA_DESKTOP_PAGE_ASSETS_H_

#include <string>
#include <string_view>

#include "desktop/glib_ptr.h"
#include "platform/result.h"

typedef struct _GResource GResource;

namespace framora::desktop {

// One embedded file.
struct PageFile {
  GBytesPtr bytes;           // The file's contents.
  std::string content_type;  // For example "text/html".
};

class PageAssets {
 public:
  // The bundle compiled into this program. Fails when it lacks the entry "index.html".
  static Result<PageAssets> embedded();

  // The file at `path` ("/index.html", "/assets/index-1a2b.js"; "/" means "/index.html"),
  // or a failure when there is none. The content type follows the file's extension;
  // unknown extensions are "application/octet-stream".
  Result<PageFile> find(std::string_view path) const;

  // The content type for a file name by its extension.
  static std::string content_type_for(std::string_view name);

 private:
  explicit PageAssets(GResource* resource) : resource_(resource) {}
  GResource* resource_ = nullptr;  // Static data of the program; never freed.
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_PAGE_ASSETS_H_
