/*
 * Checks the embedded bundle: the root and index.html serve HTML that contains a module script,
 * missing, escaping and relative paths are refused, and content types follow the extension.
 */
#include "desktop/page_assets.h"

#include <string>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace framora::desktop {
namespace {

TEST(PageAssetsTest, ServesTheBuiltPageWithItsContentTypes) {
  Result<PageAssets> assets = PageAssets::embedded();
  ASSERT_TRUE(assets.ok()) << assets.error();

  for (const char* path : {"/", "/index.html"}) {
    Result<PageFile> index = assets->find(path);
    ASSERT_TRUE(index.ok()) << path;
    EXPECT_EQ(index->content_type, "text/html");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(index->bytes.get(), &size));
    const std::string html(data, size);
    EXPECT_NE(html.find("<script type=\"module\""), std::string::npos);
  }
  // A missing file, a path that climbs with "..", and a path without its leading slash must all be
  // refused.
  EXPECT_FALSE(assets->find("/missing.js").ok());
  EXPECT_FALSE(assets->find("/../index.html").ok());
  EXPECT_FALSE(assets->find("index.html").ok());
}

TEST(PageAssetsTest, ContentTypeFollowsTheExtension) {
  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"/assets/index-1a2b.js", "text/javascript"},
      {"/assets/index.CSS", "text/css"},
      {"/logo.png", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},
      {"/data.bin", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  // The last cases show that a dot in a directory name is not an extension and that a name without
  // a dot is octet-stream.
  for (const auto& c : cases) EXPECT_EQ(PageAssets::content_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace framora::desktop
