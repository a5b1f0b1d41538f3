// The window's two URI schemes.
//
//   framora://app/<file>             the embedded page files (page_assets.h), each with its
//                                    content type and the content security policy; any other
//                                    host or an unknown file is "404 Not Found".
//   framora-picture://localhost/<p>  the picture at the absolute, percent-encoded path p, if
//                                    the picture registry allows it: "403 Forbidden" for what
//                                    it refuses, "404 Not Found" for what does not exist.
//
// Requests are served on the window's thread.
#ifndef FRAMORA_DESKTOP_URI_SCHEMES_H_
#define FRAMORA_DESKTOP_URI_SCHEMES_H_

#include <memory>

#include "desktop/app_context.h"
#include "desktop/picture_registry.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace framora::desktop {

// Registers both schemes on `web_context` and marks them secure (the page scheme also
// CORS-enabled). `app` must outlive `web_context`; the registry is shared with it.
void register_uri_schemes(WebKitWebContext* web_context, const AppContext& app,
                          std::shared_ptr<PictureRegistry> pictures);

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_URI_SCHEMES_H_
