// The output half of the frame pipe's FFmpeg, in this process: the filter graph that turns
// decoded pictures into RGB24 pictures at 15 per second, and the pacing of the pipe.
//
// The graph is the one the program builds for the pipe's arguments: a buffer source, the
// filters that apply the stream's display rotation (the program's autorotation), the pipe's
// "fps=15" filter, a conversion to rgb24 and a sink, with the same names, options and
// scaler flags, run by the same libraries, so the pictures are the same bytes. When the
// decoded pictures change size or format mid-stream the program collects what the graph
// has ready, builds it again and scales later pictures to the first size; so does this.
#ifndef FRAMORA_MEDIA_PICTURE_FILTER_H_
#define FRAMORA_MEDIA_PICTURE_FILTER_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "media/input_decoder.h"
#include "media/libav.h"
#include "media/rate_sync.h"

namespace framora::media {

// One stream's filter graph and pacing. Used by one thread.
class PictureFilter {
 public:
  explicit PictureFilter(StreamFacts facts);
  ~PictureFilter();
  PictureFilter(const PictureFilter&) = delete;
  PictureFilter& operator=(const PictureFilter&) = delete;

  // Filters the pictures decoded from one packet (taking them) and appends the RGB24
  // pictures the pipe would carry next, in order; a repeated picture is appended again as
  // another reference to the same buffer. Returns false when the graph cannot be built or
  // run: the program stops there, and so does the stream.
  bool send(std::vector<FramePtr> pictures, std::deque<FramePtr>& out);

  // The end of the stream at `end_pts` (stream time base): appends the last pictures.
  void close(std::int64_t end_pts, std::deque<FramePtr>& out);

 private:
  // Builds the graph for pictures like `picture`. False on failure.
  bool configure(const AVFrame& picture);
  // Moves the pictures the sink holds to `out`, through the pacing. With `flush`, as the
  // program collects at its end and before rebuilding the graph: when the sink has ended,
  // the pacing's last copies too.
  void collect(std::deque<FramePtr>& out, bool flush);
  void write(const FramePtr& picture, int copies, std::deque<FramePtr>& out);

  const StreamFacts facts_;
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;  // Owned by graph_.
  AVFilterContext* sink_ = nullptr;    // Owned by graph_.
  // What the current graph was built for.
  int input_format_ = -1;
  int input_width_ = 0;
  int input_height_ = 0;
  // The sink's picture size once a graph was built: later graphs scale to it.
  int output_width_ = 0;
  int output_height_ = 0;
  std::optional<RateSync> pacing_;  // From the first picture the sink gives.
  FramePtr previous_;               // The picture last given to the pacing.
  FramePtr sunk_;                   // Reused to take pictures out of the sink.
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_PICTURE_FILTER_H_
