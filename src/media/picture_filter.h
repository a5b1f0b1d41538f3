// The output half of the frame pipe's FFmpeg, in this process: the filter graph that turns
// decoded pictures into RGB24 pictures at 15 per second, and the pacing of the pipe.
//
// The graph is the one the program builds for the pipe's arguments: a buffer source, the
// filters that apply the stream's display rotation (the program's autorotation), the pipe's
// "fps=15" filter, a conversion to rgb24 and a sink, with the same names, options and
// scaler flags, run by the same libraries, so the pictures are the same bytes. When the
// decoded pictures change size or format mid-stream the program collects what the graph
// has ready, builds it again and scales later pictures to the first size; so does this.
//
// One difference of arrangement, not of result: the graph is cut in two after the fps
// filter (PictureFilter, then RgbConverter), so that a picture is converted to RGB24 only
// when it is taken, on the taker's thread. The program keeps the last picture for possible
// repeats while it converts the next; cut this way, that picture is kept as decoded (half
// the size at 4:2:0) and one RGB buffer serves the whole stream. The cut is made only where
// it changes nothing: when the full graph converts after the fps filter and the first half
// negotiates the same formats as the full graph; otherwise the full graph runs as it is.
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

// A graph with its two ends.
struct FilterChain {
  FilterGraphPtr graph;
  AVFilterContext* source = nullptr;  // Owned by graph.
  AVFilterContext* sink = nullptr;    // Owned by graph.
};

// How a picture of a cut graph is converted to RGB24: as the rest of the graph it came from
// would convert it.
struct RgbConversion {
  int scale_width = 0;  // Scaled to this size first, unless 0 (the first graph).
  int scale_height = 0;
  AVRational time_base = {0, 1};  // Of the fps filter's output.
  AVRational frame_rate = {0, 1};
  int format = -1;  // Of the picture.
  int width = 0;
  int height = 0;
  bool operator==(const RgbConversion& other) const;
};

// A picture of the pipe, in its place in the pipe's order, before its conversion.
struct PipePicture {
  FramePtr picture;
  std::optional<RgbConversion> conversion;  // None: RGB24 already.
};

// One stream's filter graph up to the pacing. Used by one thread.
class PictureFilter {
 public:
  explicit PictureFilter(StreamFacts facts);
  ~PictureFilter();
  PictureFilter(const PictureFilter&) = delete;
  PictureFilter& operator=(const PictureFilter&) = delete;

  // Filters the pictures decoded from one packet (taking them); what the pipe would carry
  // next is then ready for take(). Returns false when the graph cannot be built or run: the
  // program stops there, and so does the stream (what was ready stays ready).
  bool send(std::vector<FramePtr> pictures);

  // The end of the stream at `end_pts` (stream time base): readies the last pictures.
  void close(std::int64_t end_pts);

  // The next picture of the pipe, if one is ready. A repeated picture comes again as
  // another reference to the same picture.
  std::optional<PipePicture> take();

 private:
  // Builds the graph for pictures like `picture`, cut after the fps filter where that
  // changes nothing. False on failure.
  bool configure(const AVFrame& picture);
  // Moves the pictures the sink holds through the pacing into ready_. With `flush`, as the
  // program collects at its end and before rebuilding the graph: when the sink has ended,
  // the pacing's last copies too.
  void collect(bool flush);
  // Readies `copies` references to `picture`.
  void repeat(const PipePicture& picture, int copies);

  const StreamFacts facts_;
  FilterChain graph_;
  bool cut_ = false;  // graph_ ends after the fps filter: its pictures still need converting.
  // What the current graph was built for.
  int input_format_ = -1;
  int input_width_ = 0;
  int input_height_ = 0;
  // The size of the first graph's pictures: later graphs scale to it.
  int output_width_ = 0;
  int output_height_ = 0;
  bool rebuilt_ = false;  // A graph was built before: the next one scales.
  int scale_width_ = 0;   // The current graph's scaling, or 0 for the first graph.
  int scale_height_ = 0;
  std::optional<RateSync> pacing_;  // From the first picture the sink gives.
  PipePicture previous_;            // The picture last given to the pacing.
  std::deque<PipePicture> ready_;   // Paced pictures not yet taken, in pipe order.
  FramePtr sunk_;                   // Reused to take pictures out of the sink.
};

// The rest of a cut graph: pictures converted to RGB24. Used by one thread.
class RgbConverter {
 public:
  RgbConverter();
  ~RgbConverter();
  RgbConverter(const RgbConverter&) = delete;
  RgbConverter& operator=(const RgbConverter&) = delete;

  // `picture` as RGB24 (taking it), or null when the conversion cannot be built or run:
  // the program would have stopped there. The caller should let go of the previous result
  // first, so that its buffer can be reused.
  FramePtr convert(PipePicture picture);

 private:
  bool configure(const RgbConversion& wanted);

  FilterChain chain_;
  RgbConversion built_for_;
  FramePtr sunk_;
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_PICTURE_FILTER_H_
