/*
 * Serves the window's two custom URI schemes from memory and from disk, and registers them on a
 * WebKit context. Each handler checks the request and finishes it exactly once. It either sends a
 * plain-text error through finish_with_status or streams a body through finish_with_stream, which
 * adds no-store, nosniff and an optional content security policy header. The page handler reads
 * the AppContext, which the caller keeps alive. The picture handler reads a heap-held shared_ptr
 * whose lifetime the context's destroy callback ends.
 */
#include "desktop/uri_schemes.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gunixinputstream.h>
#include <spdlog/spdlog.h>
#include <webkit2/webkit2.h>

#include "desktop/glib_ptr.h"
#include "desktop/page_script.h"
#include "desktop/picture_address.h"

namespace framora::desktop {
namespace {

// Finishes a scheme request with `status` and a short text body.
void finish_with_status(WebKitURISchemeRequest* request, int status, const char* text) {
  // Length -1 makes GLib measure the NUL-terminated text. With no free function the bytes are not
  // copied or freed, which is why only string literals are passed in.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(text, -1, nullptr));
  // The body length is left unknown (-1). The same text serves as both the reason phrase and the
  // body.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), -1));
  webkit_uri_scheme_response_set_status(response.get(), status, text);
  webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Finishes a scheme request with `stream` of `size` bytes (-1: unknown).
void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size,
                        const std::string& content_type, const std::string& policy) {
  // A size of -1 lets WebKit read the stream to its end without a known length.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type is set both on the response and among the HTTP headers, so it is present
  // whichever one WebKit consults.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // An empty policy adds no header at all. Pictures pass an empty policy, so only page files carry
  // a Content-Security-Policy.
  if (!policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // Takes the headers.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The handler receives the AppContext that register_uri_schemes passed in as user data.
void serve_page(WebKitURISchemeRequest* request, gpointer app_pointer) {
  const auto& app = *static_cast<const AppContext*>(app_pointer);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A prefix test on the whole URI rejects any other host, and a null URI, with 404 before the
  // path is looked up.
  if (uri == nullptr || !std::string_view(uri).starts_with(app.config.page_origin())) {
    return finish_with_status(request, 404, "Not Found");
  }
  Result<PageFile> file = app.page.find(webkit_uri_scheme_request_get_path(request));
  if (!file) return finish_with_status(request, 404, "Not Found");
  // The stream reads the page file's GBytes in place. Its size is taken from the same bytes, so
  // the declared length and the body agree.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(file->bytes.get()));
  finish_with_stream(request, stream.get(),
                     static_cast<gint64>(g_bytes_get_size(file->bytes.get())), file->content_type,
                     app.config.content_security_policy);
}

// The user data is a heap-allocated shared_ptr, hence the double dereference. The registry it
// points to stays alive until the context drops the scheme.
void serve_picture(WebKitURISchemeRequest* request, gpointer registry_pointer) {
  const auto& pictures = **static_cast<std::shared_ptr<PictureRegistry>*>(registry_pointer);
  // framora-picture://localhost/<the file's absolute path, percent-encoded>
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A null path is treated as empty. Any path that picture_path_of cannot decode is refused with
  // 403, not 404.
  const std::optional<std::string> decoded = picture_path_of(path != nullptr ? path : "");
  if (!decoded) return finish_with_status(request, 403, "Forbidden");
  const std::string& file_path = *decoded;
  PictureFile picture = pictures.open(file_path);
  switch (picture.status) {
    case PictureFile::Access::kOk: {
      // The file descriptor leaves PictureFile through release(), and close_fd TRUE makes the
      // stream close it. This way the descriptor has exactly one owner and is closed exactly once.
      GObjectPtr<GInputStream> stream(g_unix_input_stream_new(picture.fd.release(), TRUE));
      return finish_with_stream(request, stream.get(), picture.size, picture.content_type, "");
    }
    case PictureFile::Access::kNotFound:
      spdlog::warn("pictures: no such picture {}", file_path);
      return finish_with_status(request, 404, "Not Found");
    case PictureFile::Access::kForbidden:
      spdlog::warn("pictures: refused {}", file_path);
      return finish_with_status(request, 403, "Forbidden");
  }
}

}  // namespace

// The page scheme's name is read from the config, while the picture scheme's name is the constant
// kPictureScheme.
void register_uri_schemes(WebKitWebContext* web_context, const AppContext& app,
                          std::shared_ptr<PictureRegistry> pictures) {
  const char* page_scheme = app.config.page_scheme.c_str();
  // No destroy callback is given, because the caller guarantees that the AppContext outlives the
  // context.
  webkit_web_context_register_uri_scheme(web_context, page_scheme, serve_page,
                                         const_cast<AppContext*>(&app), nullptr);
  // A fresh shared_ptr is heap-allocated so that the context holds its own reference. The lambda
  // deletes it when the context destroys the scheme's user data.
  webkit_web_context_register_uri_scheme(
      web_context, kPictureScheme, serve_picture,
      new std::shared_ptr<PictureRegistry>(std::move(pictures)),
      [](gpointer registry) { delete static_cast<std::shared_ptr<PictureRegistry>*>(registry); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
  // Only the page scheme is CORS-enabled. The picture scheme is marked secure but not
  // CORS-enabled.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPictureScheme);
}

}  // namespace framora::desktop
