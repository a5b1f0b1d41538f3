#include "media/rate_sync.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/common.h>
#include <libavutil/mathematics.h>
}

namespace framora::media {

namespace {

// The program gives up on a gap of more than this many pictures (30 × its 30-hour limit on
// timestamp errors) and writes nothing for the picture.
constexpr int kMaxDuplicates = 3600 * 30 * 30;

// The picture's timestamp in output slots, with the program's extra precision and its
// nudge away from exact midpoints.
double slot_of(std::int64_t pts, AVRational time_base, AVRational output_time_base) {
  if (pts == AV_NOPTS_VALUE) return static_cast<double>(AV_NOPTS_VALUE);
  AVRational fine = output_time_base;
  const int extra_bits = av_clip(29 - av_log2(static_cast<unsigned>(fine.den)), 0, 16);
  fine.den <<= extra_bits;
  double slot = static_cast<double>(av_rescale_q(pts, time_base, fine));
  slot /= 1 << extra_bits;
  slot += FFSIGN(slot) * 1.0 / (1 << 17);
  return slot;
}

}  // namespace

RateSync::RateSync(AVRational frame_rate, bool skip_initial_gap)
    : frame_rate_(frame_rate), skip_initial_gap_(skip_initial_gap) {}

RateSync::Writes RateSync::next(std::int64_t pts, AVRational time_base) {
  const AVRational output_time_base = av_inv_q(frame_rate_);
  double slot = slot_of(pts, time_base, output_time_base);
  double duration = 1 / (av_q2d(frame_rate_) * av_q2d(output_time_base));
  double delta0 = slot - static_cast<double>(next_slot_);  // Drift of this picture.
  double delta = delta0 + duration;
  int previous = 0;
  int total = 1;

  if (delta0 < 0 && delta > 0) {
    // A picture a little early: clipped onto the next slot.
    slot = static_cast<double>(next_slot_);
    duration += delta0;
    delta0 = 0;
  }
  if (skip_initial_gap_ && written_ == 0 && delta0 >= 0.5) {
    delta = duration;
    delta0 = 0;
    next_slot_ = std::llrint(slot);
  }
  if (delta < -1.1) {
    total = 0;
  } else if (delta > 1.1) {
    total = static_cast<int>(std::lrintf(static_cast<float>(delta)));
    if (delta0 > 1.1) previous = static_cast<int>(std::llrintf(static_cast<float>(delta0 - 0.6)));
  }
  previous = std::min(previous, total);

  recent_previous_ = {previous, recent_previous_[0], recent_previous_[1]};
  if (total > kMaxDuplicates) {
    return Writes{0, 0, false};
  }
  Writes writes;
  // Copies of the previous picture, when there is one; otherwise this picture stands in.
  writes.previous = has_previous_ ? previous : 0;
  writes.current = total - writes.previous;
  next_slot_ += total;
  written_ += total;
  has_previous_ = true;
  return writes;
}

int RateSync::flush() {
  std::array<int, 3> sorted = recent_previous_;
  std::sort(sorted.begin(), sorted.end());
  const int copies = sorted[1];
  if (!has_previous_) return 0;
  has_previous_ = false;  // The program lets go of the picture once it has flushed.
  return copies;
}

}  // namespace framora::media
