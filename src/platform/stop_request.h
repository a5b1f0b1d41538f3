// How a caller that blocks (on a child process, a decoder, a download) is told to give up.
//
// A StopRequest is asked, on the waiting thread, at least every kStopPollIntervalMs while the
// wait goes on; when it answers true the wait ends and whatever was waited for is ended. It
// must be cheap and must not block: in practice an atomic load of a cancel flag. An empty
// StopRequest is never asked, and the wait lasts as long as it has to.
#ifndef FRAMORA_PLATFORM_STOP_REQUEST_H_
#define FRAMORA_PLATFORM_STOP_REQUEST_H_

#include <functional>

namespace framora::platform {

using StopRequest = std::function<bool()>;

inline constexpr int kStopPollIntervalMs = 100;

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_STOP_REQUEST_H_
