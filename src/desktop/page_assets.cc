/*
 * Serves the page's embedded files. embedded() registers the compiled-in GResource bundle once and
 * checks that it holds index.html. find() looks a page path up under the bundle's root and returns
 * its bytes with a content type, which content_type_for() picks from the extension by a fixed
 * table.
 */
#include "desktop/page_assets.h"

#include <array>
#include <mutex>
#include <utility>

#include <gio/gio.h>

#include "platform/text.h"

extern "C" {
void framora_page_register_resource(void);
GResource* framora_page_get_resource(void);
}

namespace framora::desktop {
namespace {

// Every page path is appended to this root, so "/index.html" is looked up as
// "/org/framora/page/index.html".
constexpr std::string_view kRoot = "/org/framora/page";

// Searched in order against the lowercased extension, dot included; an extension not listed falls
// back to application/octet-stream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kContentTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".txt", "text/plain"},
}};

}  // namespace

Result<PageAssets> PageAssets::embedded() {
  static std::once_flag registered;
  // call_once registers the bundle only on the first call, even when several threads ask for it at
  // once.
  std::call_once(registered, framora_page_register_resource);
  PageAssets assets(framora_page_get_resource());
  if (!assets.find("/index.html")) return fail("the embedded page has no index.html");
  return assets;
}

Result<PageFile> PageAssets::find(std::string_view path) const {
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') return fail("not an absolute page path");
  std::string resource_path(kRoot);
  resource_path += path;
  GError* error = nullptr;
  GBytesPtr bytes(g_resource_lookup_data(resource_, resource_path.c_str(),
                                         G_RESOURCE_LOOKUP_FLAGS_NONE, &error));
  // Takes ownership of any GError so it is freed on return; its message is still read before that
  // happens.
  const GErrorPtr owned_error(error);
  if (bytes == nullptr) return fail(error != nullptr ? error->message : "not found");
  // The type comes from the path after the "/" mapping, so a request for "/" is served as
  // text/html.
  return PageFile{std::move(bytes), content_type_for(path)};
}

std::string PageAssets::content_type_for(std::string_view name) {
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string extension = platform::ascii_lower(name.substr(dot));
  for (const auto& [suffix, type] : kContentTypes) {
    if (suffix == extension) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace framora::desktop
