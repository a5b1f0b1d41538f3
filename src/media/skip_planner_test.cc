// That pictures are left undecoded where they may be; that the pictures are still those of
// the frame pipe is held by the engines' comparison in src/extract.
#include "media/skip_planner.h"

#include <gtest/gtest.h>

#include "media/input_decoder.h"
#include "testing/test_support.h"

namespace framora::media {
namespace {

struct SkipCase {
  const char* name;
  std::vector<std::string> encoding;  // FFmpeg's output arguments for the clip.
  bool skips;                         // Whether some pictures are left undecoded.
};

void PrintTo(const SkipCase& row, std::ostream* out) { *out << row.name; }

const SkipCase kSkipCases[] = {
    // At 60 a second three pictures in four are dropped, and x264's B-pictures around the
    // middle one of each group are not referred to.
    {"SixtyPerSecondWithBFrames", {"-r", "60", "-c:v", "libx264"}, true},
    // Every picture is a reference.
    {"NoBFrames", {"-r", "60", "-c:v", "libx264", "-bf", "0"}, false},
    // The program may move the timestamps of a transport stream as it reads them.
    {"TransportStream", {"-r", "60", "-c:v", "libx264", "-f", "mpegts"}, false},
};

class SkipPlannerTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipPlannerTest, DecodesOnlyWhatTheSamplingTakesOrOthersReferTo) {
  testing::TempDir tmp;
  const std::string clip = (tmp / "clip").string();
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=60:duration=3"};
  args.insert(args.end(), GetParam().encoding.begin(), GetParam().encoding.end());
  args.push_back(clip + (GetParam().encoding.back() == "mpegts" ? ".ts" : ".mp4"));
  testing::run_ffmpeg(args);

  std::unique_ptr<InputDecoder> input = InputDecoder::open(args.back(), nullptr);
  ASSERT_NE(input, nullptr);
  std::vector<FramePtr> pictures;
  while (input->step(pictures)) pictures.clear();
  EXPECT_EQ(input->tally().pictures, 180);
  if (GetParam().skips) {
    EXPECT_LT(input->tally().decoded, 150);
  } else {
    EXPECT_EQ(input->tally().decoded, 180);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, SkipPlannerTest, ::testing::ValuesIn(kSkipCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace framora::media
