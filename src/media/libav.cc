/*
 * Makes new references to decoded frames and, once per process, replaces libav's log callback with
 * one that discards every message.
 */
#include "media/libav.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace framora::media {

namespace {

extern "C" void drop_libav_message(void* /*object*/, int /*level*/, const char* /*format*/,
                                   std::va_list /*args*/) {}

}  // namespace

FramePtr new_frame_reference(const AVFrame& frame) {
  FramePtr copy(av_frame_alloc());
  if (copy && av_frame_ref(copy.get(), &frame) < 0) copy.reset();
  return copy;
}

void silence_libav_log() {
  static std::once_flag once;
  // call_once installs it once, even when several threads call this at the same time.
  std::call_once(once, [] { av_log_set_callback(drop_libav_message); });
}

}  // namespace framora::media
