// The channel for events from the back end to the page: emit() from any thread, delivery on
// the window's thread, in the order of emission from each thread.
//
// An event reaches every listener the page registered with listen(). Events emitted while no
// page is attached (before the window exists, after it closed) are dropped, and emit() never
// waits for the page.
#ifndef FRAMORA_DESKTOP_EVENT_CHANNEL_H_
#define FRAMORA_DESKTOP_EVENT_CHANNEL_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/json.h"

typedef struct _WebKitWebView WebKitWebView;

namespace framora::desktop {

class EventChannel : public std::enable_shared_from_this<EventChannel> {
 public:
  static std::shared_ptr<EventChannel> create();

  // Sends `event` with `payload` to the page. Thread-safe; returns at once.
  void emit(std::string_view event, const Json& payload);

  // Window thread only: the view that receives the events from now on (nullptr: none). The
  // view must stay alive until it is detached again.
  void attach(WebKitWebView* view);

 private:
  EventChannel() = default;
  void deliver(const std::string& script);  // Window thread.

  WebKitWebView* view_ = nullptr;  // Window thread only.
};

}  // namespace framora::desktop

#endif  // FRAMORA_DESKTOP_EVENT_CHANNEL_H_
