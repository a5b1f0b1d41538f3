// The in-process engine held to the frame pipe, the reference: on clips made for each way
// decoding and timestamps can go, both engines must deliver the same pictures, byte for
// byte, and a run on either must find the same key frames and save the same pictures.
#include "extract/in_process_frame_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "extract/extraction_job.h"
#include "extract/frame_engine.h"
#include "extract/progress.h"
#include "media/video_probe.h"
#include "testing/test_support.h"

namespace framora::extract {
namespace {

namespace fs = std::filesystem;
using Pictures = std::vector<std::vector<std::uint8_t>>;

// FFmpeg writes `name` in `dir` from `args`.
fs::path make(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
  const fs::path out = dir / name;
  args.push_back(out.string());
  testing::run_ffmpeg(args);
  return out;
}

// A moving test picture of `size` at `rate` for `seconds`, as FFmpeg input arguments.
std::vector<std::string> moving(const std::string& size, const std::string& rate = "30",
                                double seconds = 2) {
  std::ostringstream source;
  source << "testsrc2=size=" << size << ":rate=" << rate << ":duration=" << seconds;
  return {"-f", "lavfi", "-i", source.str()};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `clip` with the display matrix of a rotation by `degrees`, as a phone writes it.
fs::path rotated(const fs::path& dir, const fs::path& clip, int degrees) {
  return make(
      dir, "rotated.mp4",
      {"-i", clip.string(), "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(degrees)});
}

// `clip` with `count` bytes from `offset` on overwritten by a fixed pattern.
fs::path damaged(const fs::path& clip, std::size_t offset, std::size_t count) {
  std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  for (std::size_t i = 0; i < count; ++i) file.put(static_cast<char>(i * 151 % 256));
  return clip;
}

// The first `fraction` of `clip`, as a copy broken off mid-way leaves it.
fs::path truncated(const fs::path& clip, double fraction) {
  fs::resize_file(clip, static_cast<std::uintmax_t>(fs::file_size(clip) * fraction));
  return clip;
}

// Two clips of different picture sizes one after the other in one MPEG-TS stream, the
// second starting `gap` seconds after the first ends.
fs::path size_change(const fs::path& dir, double gap) {
  const fs::path first = make(dir, "first.ts", moving("160x120", "30", 2));
  const fs::path second = make(
      dir, "second.ts",
      std::vector<std::string>{"-f", "lavfi", "-i", "smptebars=size=192x108:rate=30:duration=2",
                               "-output_ts_offset", std::to_string(2 + gap)});
  const fs::path joined = dir / "joined.ts";
  std::ofstream out(joined, std::ios::binary);
  out << std::ifstream(first, std::ios::binary).rdbuf()
      << std::ifstream(second, std::ios::binary).rdbuf();
  return joined;
}

struct EngineCase {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make_clip;
  // What else must hold of the pictures and the run's key frame numbers, if anything.
  std::function<void(const Pictures&, const std::vector<std::uint64_t>&)> check = nullptr;
};

void PrintTo(const EngineCase& row, std::ostream* out) { *out << row.name; }

const EngineCase kCases[] = {
    {"KnownCuts",
     [](const fs::path& dir) {
       return testing::make_colour_clip(dir, "cuts.mp4", {{"red", 15}, {"blue", 15}, {"green", 15}}, 96, 64);
     },
     [](const Pictures& pictures, const std::vector<std::uint64_t>& key_frames) {
       EXPECT_EQ(pictures.size(), 45u);
       EXPECT_EQ(key_frames, (std::vector<std::uint64_t>{1, 16, 31}));
     }},
    {"MovingWithReorderedFrames",
     [](const fs::path& dir) { return make(dir, "moving.mp4", moving("160x120")); }},
    {"RotatedQuarterTurn",
     [](const fs::path& dir) {
       return rotated(dir, make(dir, "plain.mp4", moving("96x64", "30", 1)), 90);
     }},
    {"RotatedHalfTurn",
     [](const fs::path& dir) {
       return rotated(dir, make(dir, "plain.mp4", moving("96x64", "30", 1)), 180);
     }},
    {"RotatedThreeQuarters",
     [](const fs::path& dir) {
       return rotated(dir, make(dir, "plain.mp4", moving("96x64", "30", 1)), 270);
     }},
    {"RotatedWithChromaConvertedFirst",  // 4:2:2 cannot be transposed: RGB before rotating.
     [](const fs::path& dir) {
       return rotated(
           dir,
           make(dir, "plain.mp4",
                moving("96x64", "30", 1) + std::vector<std::string>{"-pix_fmt", "yuv422p"}),
           90);
     }},
    {"VariableRate",
     [](const fs::path& dir) {
       return make(dir, "vfr.mkv",
                   moving("160x120", "30", 3) +
                       std::vector<std::string>{"-vf", "select='not(mod(n,3))+eq(mod(n,7),1)'",
                                                "-vsync", "vfr"});
     }},
    {"FirstTimestampNotZero",
     [](const fs::path& dir) {
       return make(
           dir, "offset.mp4",
           moving("160x120", "24", 2) + std::vector<std::string>{"-output_ts_offset", "5.3"});
     }},
    {"TransportStream",  // Starts at 1.4 s, 90 kHz timestamps that may wrap.
     [](const fs::path& dir) { return make(dir, "clip.ts", moving("160x120", "25", 2)); }},
    {"PicturesStartAfterTheSound",  // The first picture fills the start, repeated.
     [](const fs::path& dir) {
       return make(dir, "late.mkv",
                   moving("160x120", "30", 2) +
                       std::vector<std::string>{"-f", "lavfi", "-i", "sine=duration=3",
                                                "-filter_complex", "[0:v]setpts=PTS+0.5/TB[v]",
                                                "-map", "[v]", "-map", "1:a", "-c:a", "aac"});
     },
     [](const Pictures& pictures, const std::vector<std::uint64_t>&) {
       ASSERT_EQ(pictures.size(), 38u);  // 30 pictures and 0.5 s before them.
       for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(pictures[i], pictures[0]) << i;
     }},
    {"NonSquarePixels",
     [](const fs::path& dir) {
       return make(dir, "sar.mp4",
                   moving("160x120") + std::vector<std::string>{"-vf", "setsar=4/3"});
     }},
    {"OddSize",  // Rows of 1923 bytes: the decoder's rows are padded.
     [](const fs::path& dir) {
       return make(dir, "odd.mp4",
                   moving("641x361", "30", 1) + std::vector<std::string>{"-pix_fmt", "yuv444p"});
     }},
    {"TenBit",
     [](const fs::path& dir) {
       return make(dir, "ten.mp4",
                   moving("160x120") + std::vector<std::string>{"-pix_fmt", "yuv420p10le"});
     }},
    {"CorruptStretch",
     [](const fs::path& dir) {
       return damaged(make(dir, "corrupt.ts",
                           moving("160x120", "30", 4) + std::vector<std::string>{"-g", "30"}),
                      60000, 20000);
     }},
    {"SizeChangesMidway", [](const fs::path& dir) { return size_change(dir, 0); }},
    {"SizeChangesAfterAGap",  // The last picture before the gap fills it, repeated.
     [](const fs::path& dir) { return size_change(dir, 0.3); }},
    {"TruncatedMatroska",
     [](const fs::path& dir) {
       return truncated(make(dir, "cut.mkv", moving("160x120", "30", 4)), 0.5);
     }},
    {"TruncatedMp4",
     [](const fs::path& dir) {
       return truncated(
           make(dir, "cut.mp4",
                moving("160x120", "30", 4) + std::vector<std::string>{"-movflags", "+faststart"}),
           0.6);
     }},
    // Other codecs and containers, each with pictures that nothing refers to where the
    // codec has them, and 60 pictures a second, where the sampling takes one in four.
    {"SixtyPerSecondWithBFrames",
     [](const fs::path& dir) { return make(dir, "sixty.mp4", moving("160x120", "60", 3)); }},
    {"EditListStartsMidGroup",  // Pictures before the list's start are decoded, never shown.
     [](const fs::path& dir) {
       const fs::path whole = make(dir, "whole.mp4",
                                   moving("160x120", "30", 3) + std::vector<std::string>{"-g", "30"});
       return make(dir, "edited.mp4", {"-ss", "0.6", "-i", whole.string(), "-c", "copy"});
     }},
    {"HevcInMp4",
     [](const fs::path& dir) {
       return make(dir, "hevc.mp4",
                   moving("160x120", "60", 2) +
                       std::vector<std::string>{"-c:v", "libx265", "-x265-params", "log-level=error"});
     }},
    {"Vp9InMatroska",
     [](const fs::path& dir) {
       return make(dir, "vp9.mkv",
                   moving("160x120", "30", 2) + std::vector<std::string>{"-c:v", "libvpx-vp9",
                                                                          "-deadline", "realtime",
                                                                          "-cpu-used", "8"});
     }},
    {"Av1InMatroska",
     [](const fs::path& dir) {
       return make(dir, "av1.mkv",
                   moving("160x120", "30", 2) +
                       std::vector<std::string>{"-c:v", "libsvtav1", "-preset", "12"});
     }},
    {"InterlacedMpeg2InAvi",
     [](const fs::path& dir) {
       return make(dir, "interlaced.avi",
                   moving("160x120", "30", 2) +
                       std::vector<std::string>{"-c:v", "mpeg2video", "-flags", "+ilme+ildct",
                                                "-top", "1", "-bf", "2"});
     }},
    {"MotionJpegInMov",
     [](const fs::path& dir) {
       return make(dir, "mjpeg.mov",
                   moving("160x120", "30", 2) + std::vector<std::string>{"-c:v", "mjpeg"});
     }},
};

// Every picture `engine` delivers for `clip`, read as pictures of the probed size.
Pictures read_pictures(FrameEngine engine, const fs::path& clip, const media::VideoInfo& video) {
  auto started = start_frame_source(engine, testing::system_ffmpeg(), clip.string(), "en");
  EXPECT_TRUE(started.ok()) << started.error();
  if (!started.ok()) return {};
  std::unique_ptr<FrameSource> stream = std::move(started).value();
  stream->open(video.width, video.height);
  Pictures pictures;
  while (auto frame = stream->next_frame()) {
    EXPECT_EQ(frame->number, pictures.size() + 1);
    pictures.emplace_back(frame->rgb.begin(), frame->rgb.end());
  }
  return pictures;
}

// "same", or where and by how much the pictures differ.
std::string difference(const Pictures& pipe, const Pictures& in_process) {
  if (pipe == in_process) return "same";
  std::ostringstream text;
  text << pipe.size() << " pictures through the pipe, " << in_process.size() << " in process";
  std::size_t differing = 0;
  int largest = 0;
  for (std::size_t i = 0; i < std::min(pipe.size(), in_process.size()); ++i) {
    if (pipe[i] == in_process[i]) continue;
    if (differing++ == 0) text << "; first difference in picture " << i + 1;
    for (std::size_t b = 0; b < std::min(pipe[i].size(), in_process[i].size()); ++b) {
      largest = std::max(largest, std::abs(pipe[i][b] - in_process[i][b]));
    }
  }
  text << "; " << differing << " pictures differ, by up to " << largest << " levels";
  return text.str();
}

class DropEvents final : public ProgressSink {
 public:
  void send(const ProgressPayload&) override {}
};

// A whole run on `engine`, saving PNG pictures under `out`.
ExtractionResult run_on(FrameEngine engine, const fs::path& clip, const fs::path& out) {
  DropEvents events;
  CancelFlag cancel;
  JobEnvironment env;
  env.progress = &events;
  env.cancel = &cancel;
  env.dirs = {out / "no-tools", out / "no-tools"};
  env.engine = engine;
  ExtractionRequest request;
  request.video_path = clip.string();
  request.output_base_dir = out.string();
  request.image_format = output::ImageKind::kPng;
  request.lang = "en";
  auto result = run_extraction(request, env);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? *result : ExtractionResult{};
}

class EnginesTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EnginesTest, SamePicturesAndKeyFramesAsThePipe) {
  testing::TempDir tmp;
  const fs::path clip = GetParam().make_clip(tmp.path());
  auto video = media::probe_video(testing::system_ffmpeg(), clip.string());
  ASSERT_TRUE(video.ok()) << video.error();

  const Pictures pipe = read_pictures(FrameEngine::kPipe, clip, *video);
  const Pictures in_process = read_pictures(FrameEngine::kInProcess, clip, *video);
  EXPECT_FALSE(pipe.empty());
  EXPECT_EQ(difference(pipe, in_process), "same");

  const ExtractionResult by_pipe = run_on(FrameEngine::kPipe, clip, tmp / "pipe");
  const ExtractionResult in_this_process = run_on(FrameEngine::kInProcess, clip, tmp / "inproc");
  ASSERT_EQ(by_pipe.total_scenes, in_this_process.total_scenes);
  std::vector<std::uint64_t> key_frames;
  for (std::size_t i = 0; i < by_pipe.frames.size(); ++i) {
    const KeyFrameRecord& expected = by_pipe.frames[i];
    const KeyFrameRecord& got = in_this_process.frames[i];
    EXPECT_EQ(got.timestamp, expected.timestamp) << "scene " << i + 1;
    EXPECT_EQ(testing::read_file(got.path), testing::read_file(expected.path)) << got.path;
    EXPECT_EQ(got.frame_number, expected.frame_number) << "scene " << i + 1;
    key_frames.push_back(got.frame_number);
  }
  if (GetParam().check) GetParam().check(in_process, key_frames);
}

INSTANTIATE_TEST_SUITE_P(Clips, EnginesTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The same on the shared corpus of real videos, when it is there, read in step without
// keeping the pictures.
class CorpusEnginesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusEnginesTest, SamePicturesAsThePipe) {
  // Real-world clips kept beside the project on developers' machines; a clone alone has none.
  const fs::path clip = testing::source_dir() / ".." / "shared" / "corpus" / GetParam();
  if (!fs::exists(clip)) GTEST_SKIP() << "no " << clip;
  auto video = media::probe_video(testing::system_ffmpeg(), clip.string());
  ASSERT_TRUE(video.ok()) << video.error();
  std::vector<std::unique_ptr<FrameSource>> streams;
  for (FrameEngine engine : {FrameEngine::kPipe, FrameEngine::kInProcess}) {
    auto started = start_frame_source(engine, testing::system_ffmpeg(), clip.string(), "en");
    ASSERT_TRUE(started.ok()) << started.error();
    streams.push_back(std::move(started).value());
    streams.back()->open(video->width, video->height);
  }
  std::uint64_t pictures = 0;
  for (;;) {
    const std::optional<Frame> pipe = streams[0]->next_frame();
    const std::optional<Frame> in_process = streams[1]->next_frame();
    ASSERT_EQ(pipe.has_value(), in_process.has_value()) << "after picture " << pictures;
    if (!pipe) break;
    ++pictures;
    ASSERT_TRUE(std::equal(pipe->rgb.begin(), pipe->rgb.end(), in_process->rgb.begin(),
                           in_process->rgb.end()))
        << "picture " << pictures;
  }
  EXPECT_GT(pictures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusEnginesTest,
                         ::testing::Values("counter.mp4", "delayed_start.mp4", "fades.mp4",
                                           "goldeneye-vfr-drop3.mp4", "issue-134-rotate.mp4",
                                           "issue-195-aspect-ratio.mp4", "issue-236-split-copy.mkv",
                                           "testvideo.mp4"),
                         [](const auto& row) {
                           std::string name = row.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

std::unique_ptr<InProcessFrameSource> open_in_process(const fs::path& clip, std::uint32_t width,
                                                      std::uint32_t height) {
  auto started = InProcessFrameSource::start(clip.string(), "en");
  EXPECT_TRUE(started.ok());
  std::unique_ptr<InProcessFrameSource> source = std::move(started).value();
  source->open(width, height);
  return source;
}

TEST(InProcessFrameSourceTest, CutsPicturesOfTheGivenSizeAsThePipeReaderDoes) {
  testing::TempDir tmp;
  const fs::path clip = testing::make_colour_clip(tmp.path(), "grey.mp4", {{"gray", 15}}, 32, 24);
  // 15 real pictures read as pictures twice their height: 7 complete, and half of one.
  media::VideoInfo wrong;
  wrong.width = 32;
  wrong.height = 48;
  const Pictures pipe = read_pictures(FrameEngine::kPipe, clip, wrong);
  EXPECT_EQ(pipe.size(), 7u);
  EXPECT_EQ(difference(pipe, read_pictures(FrameEngine::kInProcess, clip, wrong)), "same");
}

// Where a stream is damaged, what the decoder makes of the lost parts depends on how many
// pictures it decodes at once: the pipe's FFmpeg decodes with one thread per core and one
// more, this engine with two at most. Then the concealed pictures may differ, up to the next
// picture that does not depend on earlier ones (one second here), and nothing else does.
TEST(InProcessFrameSourceTest, DamagedPicturesMayDifferOnlyUntilTheNextIndependentPicture) {
  testing::TempDir tmp;
  const fs::path clip = make(
      tmp.path(), "damaged.mp4",
      moving("160x120", "30", 4) + std::vector<std::string>{"-g", "30", "-movflags", "+faststart"});
  damaged(clip, fs::file_size(clip) / 2, 8000);
  media::VideoInfo video;
  video.width = 160;
  video.height = 120;
  const Pictures pipe = read_pictures(FrameEngine::kPipe, clip, video);
  const Pictures in_process = read_pictures(FrameEngine::kInProcess, clip, video);
  ASSERT_EQ(in_process.size(), pipe.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < pipe.size(); ++i) {
    if (pipe[i] != in_process[i]) differing.push_back(i + 1);
  }
  if (!differing.empty()) {
    EXPECT_LE(differing.back() - differing.front(), 14u) << difference(pipe, in_process);
  }
}

TEST(InProcessFrameSourceTest, UndecodableFileGivesAnEmptyStream) {
  testing::TempDir tmp;
  std::ofstream(tmp / "not-a-video.mp4") << "plain text, no video here\n";
  auto stream = open_in_process(tmp / "not-a-video.mp4", 32, 24);
  EXPECT_FALSE(stream->next_frame().has_value());
  EXPECT_EQ(stream->frame_number(), 0u);
}

TEST(InProcessFrameSourceTest, StopEndsTheStreamAtOnce) {
  testing::TempDir tmp;
  const fs::path clip =
      testing::make_colour_clip(tmp.path(), "long.mp4", {{"red", 75}, {"blue", 75}}, 320, 240);
  auto stream = open_in_process(clip, 320, 240);
  ASSERT_TRUE(stream->next_frame().has_value());
  stream->stop();
  EXPECT_FALSE(stream->next_frame().has_value());
  EXPECT_EQ(stream->frame_number(), 1u);
}

TEST(InProcessFrameSourceTest, StopDoesNotWaitForANamedPipeWithoutWriter) {
  testing::TempDir tmp;
  const fs::path fifo = tmp / "clip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto stream = open_in_process(fifo, 32, 24);
  // The decode thread waits for a writer that never comes; stopping must not.
  stream->stop();
  EXPECT_FALSE(stream->next_frame().has_value());
}

}  // namespace
}  // namespace framora::extract
