#include "media/rate_sync.h"

#include <vector>

#include <gtest/gtest.h>

namespace framora::media {
namespace {

constexpr AVRational kRate = {15, 1};
constexpr AVRational kSlot = {1, 15};

struct Row {
  const char* name;
  bool skip_initial_gap;
  std::vector<std::int64_t> pts;            // In slots of 1/15 s.
  std::vector<std::pair<int, int>> writes;  // {previous, current} for each.
  int flushed;
};

// The ffmpeg program's pacing of the raw pipe: pictures behind the fps filter come one per
// slot; a gap is filled, a picture that comes too late is dropped.
TEST(RateSyncTest, WritesEachPictureAsTheProgramDoes) {
  const Row rows[] = {
      {"consecutive", false, {0, 1, 2}, {{0, 1}, {0, 1}, {0, 1}}, 0},
      // Another stream starts before the pictures: the first fills the start.
      {"late start, several streams", false, {3, 4}, {{0, 4}, {0, 1}}, 0},
      {"late start, one stream", true, {3, 4}, {{0, 1}, {0, 1}}, 0},
      // A gap (a graph rebuilt for a new size): partly the previous picture, then this one.
      {"gap", false, {0, 1, 5, 6}, {{0, 1}, {0, 1}, {2, 2}, {0, 1}}, 0},
      {"too late", false, {0, 1, 2, 0, 3}, {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {0, 1}}, 0},
      // Two gaps among the last three pictures: the end repeats the last picture.
      {"gaps at the end", false, {0, 4, 8, 9}, {{0, 1}, {2, 2}, {2, 2}, {0, 1}}, 2},
  };
  for (const Row& row : rows) {
    RateSync sync(kRate, row.skip_initial_gap);
    for (std::size_t i = 0; i < row.pts.size(); ++i) {
      const RateSync::Writes writes = sync.next(row.pts[i], kSlot);
      EXPECT_EQ(writes.previous, row.writes[i].first) << row.name << ", picture " << i;
      EXPECT_EQ(writes.current, row.writes[i].second) << row.name << ", picture " << i;
    }
    EXPECT_EQ(sync.flush(), row.flushed) << row.name;
    EXPECT_EQ(sync.flush(), 0) << row.name;  // Only once.
  }
}

}  // namespace
}  // namespace framora::media
