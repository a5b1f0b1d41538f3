// The frame pipe's pictures, decoded in this process instead of by an FFmpeg child.
//
// The pictures are those the pipe's FFmpeg writes for the same file, byte for byte, in the
// same order and number (input_decoder.h and picture_filter.h say how). The steps copied are
// those of the ffmpeg program of FFmpeg 5.1 (fftools/ffmpeg.c and ffmpeg_filter.c of the
// 5.1 branch, Debian 12's FFmpeg), run by that release's libraries: libavcodec 59,
// libavformat 59, libavfilter 8, libavutil 57, libswscale 6. cmake/ffmpeg_libraries.cmake
// refuses to build against other major versions; a move to another release starts by
// comparing these steps with its program. It decodes fewer pictures than the program where
// that changes no picture of the pipe (skip_planner.h). The work is split
// so that it overlaps: a decode thread of the decoder's own demuxes, decodes (the decoder
// adds threads of its own) and filters (rate, rotation) into a short queue of the pipe's
// pictures, while the caller's thread converts each to RGB24 when it asks for it, and
// analyses that picture while the decode thread runs ahead.
#ifndef FRAMORA_MEDIA_FRAME_DECODER_H_
#define FRAMORA_MEDIA_FRAME_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/stop_request.h"

namespace framora::media {

// One RGB24 picture: `height` rows of `width` × 3 bytes (red, green, blue), the first at
// `pixels`, each next one `stride` bytes further (a flipped picture's stride is negative).
// Borrowed from the decoder.
struct RgbPicture {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::ptrdiff_t stride = 0;
};

// The pictures of one video. The caller's methods are for one thread at a time; the
// decoder's own threads stay inside. Not copyable or movable.
class FrameDecoder {
 public:
  // Pictures allowed to wait between the decode thread and the caller: two, so that the
  // decode thread keeps the decoder fed while the caller converts and analyses. With one,
  // a 1080p clip at 60 pictures a second left part of a core idle and took a tenth longer;
  // a third gained nothing more. Each is a picture in the video's own format (at 1080p
  // 4:2:0, 3 MB), usually still held by the fps filter.
  static constexpr std::size_t kQueuedPictures = 2;

  // Starts decoding `video_path` at once, on the decode thread. A file that cannot be
  // opened or decoded is no error: it gives no pictures, as the pipe's FFmpeg writes none.
  // Fails, with the system's message, only when the thread cannot be started.
  static Result<std::unique_ptr<FrameDecoder>> start(const std::string& video_path);

  // Stops and joins the decode thread.
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // The next picture of the pipe, or nothing at its end (the file ended, could not be
  // read further, or stop() was called). The picture stays valid until the next call or
  // until the decoder goes away. Blocks while the decode thread catches up; while it waits
  // it asks `stop` every tenth of a second (an input that has gone quiet, such as a named
  // pipe, sends nothing more), and when that answers true decoding ends as after stop().
  std::optional<RgbPicture> next_picture(const platform::StopRequest& stop = {});

  // Ends decoding: the decode thread stops at its next packet and is joined; later calls
  // of next_picture() return nothing. Safe to call more than once.
  void stop();

 private:
  struct Impl;
  explicit FrameDecoder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_FRAME_DECODER_H_
