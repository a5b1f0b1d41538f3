/*
 * Checks that csv_field quotes only fields holding a comma, quote, CR, LF or edge space; inner
 * spaces and non-ASCII bytes pass unchanged.
 */
#include "cli/result_printer.h"

#include <gtest/gtest.h>

namespace framora::cli {
namespace {

TEST(ResultPrinterTest, QuotesCsvFieldsOnlyWhenNeeded) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"", ""},
      {"/videos/clip.mp4", "/videos/clip.mp4"},
      {"/videos/a clip 视频.mp4", "/videos/a clip 视频.mp4"},
      {"/videos/one, two.mp4", "\"/videos/one, two.mp4\""},
      {"say \"hi\".mp4", "\"say \"\"hi\"\".mp4\""},
      {"two\nlines.mp4", "\"two\nlines.mp4\""},
      {"cr\r.mp4", "\"cr\r.mp4\""},
      {" leading.mp4", "\" leading.mp4\""},
      {"trailing.mp4 ", "\"trailing.mp4 \""},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.field), c.written) << c.field;
}

}  // namespace
}  // namespace framora::cli
