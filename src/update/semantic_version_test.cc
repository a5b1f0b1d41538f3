/*
 * Tests the order and the parser of SemanticVersion: pairs are checked both ways with < and >,
 * build metadata is ignored by equality but kept by to_string(), and a list of texts must be
 * refused by parse().
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

namespace framora::update {
namespace {

TEST(SemanticVersionTest, OrdersReleasesAndPreReleases) {
  // Each row: older, newer.
  const struct {
    const char* older;
    const char* newer;
  } rows[] = {
      {"1.0.9", "1.0.10"},
      {"1.0.6", "1.1.0"},
      {"1.9.9", "2.0.0"},
      {"1.1.0-beta", "1.1.0"},
      {"1.1.0-alpha", "1.1.0-alpha.1"},
      {"1.1.0-alpha.1", "1.1.0-alpha.beta"},
      {"1.1.0-alpha.beta", "1.1.0-beta"},
      {"1.1.0-beta.2", "1.1.0-beta.11"},
      {"1.1.0-rc.1", "1.1.0"},
      {"1.0.6", "v1.0.7"},
      {"1.0.6", "18446744073709551615.0.0"},
  };
  for (const auto& row : rows) {
    const auto older = SemanticVersion::parse(row.older);
    const auto newer = SemanticVersion::parse(row.newer);
    ASSERT_TRUE(older && newer) << row.older << " / " << row.newer;
    EXPECT_LT(*older, *newer) << row.older << " < " << row.newer;
    EXPECT_GT(*newer, *older) << row.newer << " > " << row.older;
  }
}

TEST(SemanticVersionTest, BuildMetadataTakesNoPartInTheOrder) {
  EXPECT_EQ(*SemanticVersion::parse("1.0.6+linux"), *SemanticVersion::parse("1.0.6"));
  // The leading "v" is dropped and the build metadata kept, so the rest comes back unchanged.
  EXPECT_EQ(SemanticVersion::parse("v1.0.6-rc.1+b.7")->to_string(), "1.0.6-rc.1+b.7");
}

TEST(SemanticVersionTest, RefusesWhatIsNotASemanticVersion) {
  // Each text breaks one rule: too few or too many fields, leading zeros, empty or non-ASCII
  // identifiers, surrounding spaces, a second "v", or a value one past 2^64-1.
  for (const char* text :
       {"", "1", "1.0", "1.0.6.1", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
        "1.0.0-é", "1.0.x", " 1.0.0", "1.0.0 ", "vv1.0.0", "18446744073709551616.0.0", "-1.0.0"}) {
    EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace framora::update
