#include "desktop/event_channel.h"

#include <utility>

#include <webkit2/webkit2.h>

#include "desktop/main_thread.h"

namespace framora::desktop {

std::shared_ptr<EventChannel> EventChannel::create() {
  return std::shared_ptr<EventChannel>(new EventChannel());
}

void EventChannel::emit(std::string_view event, const Json& payload) {
  // JSON is a JavaScript expression, so the call can be written out directly; text that is
  // not valid UTF-8 is replaced rather than failing the emitter.
  std::string script = "window.__FRAMORA__&&window.__FRAMORA__.dispatch(";
  script += json_text(Json(std::string(event)));
  script += ',';
  script += json_text(payload);
  script += ')';
  run_on_main_thread(
      [self = shared_from_this(), script = std::move(script)] { self->deliver(script); });
}

void EventChannel::attach(WebKitWebView* view) { view_ = view; }

void EventChannel::deliver(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace framora::desktop
