// The decoders under an address-space limit, which only a POSIX child can be given.
#include "output/image_codec.h"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/test_support.h"

namespace framora::output {
namespace {

// A 147-byte PNG (found by fuzz/png_decoder) whose second text chunk claims 2 GB: libpng
// allocated the claimed length before finding the file cut short. Decoded in a child whose
// address space has 256 MiB to spare, it fails as a cut-short file, not for want of memory.
TEST(ImageCodecTest, AChunkClaimingGigabytesIsNotAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  const std::string file =
      testing::read_file(testing::source_dir() / "fuzz/corpus/png_decoder/chunk-claims-2gb.png");
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const pid_t child = ::fork();
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (256 << 20);
    const rlimit address_space{limit, limit};
    ::setrlimit(RLIMIT_AS, &address_space);
    const auto decoded = decode_image(ImageKind::kPng, bytes);
    ::_exit(!decoded.ok() && decoded.error() == "truncated PNG file" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace framora::output
