/*
 * Cuts the decoder's pictures into pictures of the size open() gives. A decoded picture is
 * returned uncopied when it has that size, unpadded rows, and nothing is half-gathered. Otherwise
 * gather() copies its bytes row by row into buffer_, with filled_ carried across decoded pictures
 * and taken_ kept within one. The stream ends when the decoder has no more pictures, or at once on
 * stop().
 */
#include "extract/in_process_frame_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "messages/message_catalogue.h"

namespace framora::extract {

namespace {

// Counts the picture's bytes without row padding, whatever its stride.
std::size_t bytes_of(const media::RgbPicture& picture) {
  return std::size_t{picture.width} * picture.height * 3;
}

}  // namespace

Result<std::unique_ptr<InProcessFrameSource>> InProcessFrameSource::start(
    const std::string& video_path, std::string_view language, platform::StopRequest stop) {
  auto decoder = media::FrameDecoder::start(video_path);
  if (!decoder.ok()) {
    return fail(messages::translate(messages::kFfmpegPipeFailed, language) + ": " +
                decoder.error());
  }
  return std::make_unique<InProcessFrameSource>(std::move(decoder).value(), std::move(stop));
}

InProcessFrameSource::InProcessFrameSource(std::unique_ptr<media::FrameDecoder> decoder,
                                           platform::StopRequest stop)
    : decoder_(std::move(decoder)), stop_(std::move(stop)) {}

void InProcessFrameSource::open(std::uint32_t width, std::uint32_t height) {
  picture_bytes_ = std::size_t{width} * height * 3;
}

std::optional<Frame> InProcessFrameSource::next_frame() {
  if (ended_) return std::nullopt;
  for (;;) {
    // A new decoded picture is fetched when none is held or all of the current one's bytes are
    // used.
    if (!current_ || taken_ == bytes_of(*current_)) {
      current_ = decoder_->next_picture(stop_);
      taken_ = 0;
      if (!current_) {
        // Bytes of an incomplete last picture are dropped, as the pipe reader drops them.
        ended_ = true;
        return std::nullopt;
      }
    }
    const media::RgbPicture& picture = *current_;
    const std::size_t row_bytes = std::size_t{picture.width} * 3;
    // With 641-wide pictures a row is 1923 bytes, so a padded stride sends even a correctly sized
    // picture through gather().
    if (filled_ == 0 && taken_ == 0 && bytes_of(picture) == picture_bytes_ &&
        picture.stride == static_cast<std::ptrdiff_t>(row_bytes)) {
      // The usual case: the decoder's picture is the run's picture.
      taken_ = picture_bytes_;
      // Marking the picture used makes the next call fetch another; the span points into current_
      // until then.
      return Frame{{picture.pixels, picture_bytes_}, ++frame_number_};
    }
    gather();
    // A buffer that is still short means the decoded picture ran out. For example, 32×48 probed
    // against 32×24 decoded takes two decoded pictures per returned one.
    if (filled_ == picture_bytes_) {
      filled_ = 0;
      return Frame{buffer_, ++frame_number_};
    }
  }
}

void InProcessFrameSource::gather() {
  if (buffer_.empty()) buffer_.resize(picture_bytes_);
  const media::RgbPicture& picture = *current_;
  const std::size_t row_bytes = std::size_t{picture.width} * 3;
  while (filled_ < picture_bytes_ && taken_ < bytes_of(picture)) {
    const std::size_t row = taken_ / row_bytes;
    const std::size_t column = taken_ % row_bytes;
    // Copies up to the end of the row or of the buffer. With 1923-byte rows and taken_ 2000, that
    // is row 1, column 77, at most 1846 bytes.
    const std::size_t count = std::min(row_bytes - column, picture_bytes_ - filled_);
    const std::uint8_t* from =
        picture.pixels + static_cast<std::ptrdiff_t>(row) * picture.stride + column;
    std::memcpy(buffer_.data() + filled_, from, count);
    filled_ += count;
    taken_ += count;
  }
}

void InProcessFrameSource::stop() {
  decoder_->stop();
  current_.reset();
  ended_ = true;
}

}  // namespace framora::extract
