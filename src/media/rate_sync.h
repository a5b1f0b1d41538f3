// How the ffmpeg program paces the pictures it writes into the frame pipe.
//
// The raw pipe keeps no timestamps, so the program writes at a constant rate: it compares
// each filtered picture's timestamp with the number of pictures written so far and writes
// the picture once, several times (filling a gap before it, partly with the previous
// picture), or not at all (a picture that comes too late). Behind the fps filter the
// pictures are consecutive and every picture is written once; the rule matters at the start
// of a video whose picture stream begins after its other streams, and after the filter
// graph was rebuilt for a new picture size. The arithmetic, floating point included, is the
// program's own, so the same pictures are repeated and dropped.
#ifndef FRAMORA_MEDIA_RATE_SYNC_H_
#define FRAMORA_MEDIA_RATE_SYNC_H_

#include <array>
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace framora::media {

// One output stream's pacing state. Used by one thread.
class RateSync {
 public:
  // `frame_rate`: the rate of the filtered pictures (15/1 behind the fps filter), which is
  // also the output's rate; its inverse is the output time base. `skip_initial_gap`: the
  // program does not fill a gap before the first picture when the input file holds one
  // stream only (its "vscfr" mode) and does otherwise ("cfr").
  RateSync(AVRational frame_rate, bool skip_initial_gap);

  // How many times to write what, for one filtered picture.
  struct Writes {
    int previous = 0;  // First, copies of the picture given to the previous call of next().
    int current = 0;   // Then, copies of this picture.
    // Whether this picture becomes the previous one (the program forgets a picture it
    // refuses for a gap of more than 3.24 million pictures).
    bool becomes_previous = true;
  };

  // The writes for a filtered picture whose timestamp is `pts` in `time_base` (the filter
  // output's), or AV_NOPTS_VALUE. A picture given here becomes the "previous" picture of the
  // next call even when it is not written itself.
  Writes next(std::int64_t pts, AVRational time_base);

  // The copies of the previous picture written at the end of the stream (usually none).
  // Later calls return 0.
  int flush();

 private:
  const AVRational frame_rate_;
  const bool skip_initial_gap_;
  std::int64_t next_slot_ = 0;  // The output slot the next written picture fills.
  std::int64_t written_ = 0;    // Pictures written so far.
  std::array<int, 3> recent_previous_ = {0, 0, 0};  // `previous` of the last three calls.
  bool has_previous_ = false;
};

}  // namespace framora::media

#endif  // FRAMORA_MEDIA_RATE_SYNC_H_
