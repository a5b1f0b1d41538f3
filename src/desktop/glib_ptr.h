// Owners for GLib resources: each holds one reference (or one allocation) and gives it back
// exactly once when it goes, so no code of ours pairs a ref with an unref by hand.
#ifndef FRAMORA_DESKTOP_GLIB_PTR_H_
#define FRAMORA_DESKTOP_GLIB_PTR_H_

#include <memory>

#include <glib-object.h>

namespace framora::desktop {

// Calls `release` on the object a unique_ptr owns.
template <auto release>
struct GReleaser {
  template <typename T>
  void operator()(T* object) const {
    release(object);
  }
};

// One reference of a GObject. Wraps a new object as it comes (its first reference) or, for
// a borrowed one, the result of g_object_ref().
template <typename T>
using GObjectPtr = std::unique_ptr<T, GReleaser<g_object_unref>>;

// Text allocated by GLib (g_free).
using GCharPtr = std::unique_ptr<gchar, GReleaser<g_free>>;

using GBytesPtr = std::unique_ptr<GBytes, GReleaser<g_bytes_unref>>;

using GErrorPtr = std::unique_ptr<GError, GReleaser<g_error_free>>;

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_GLIB_PTR_H_
