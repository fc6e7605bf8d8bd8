// The video name taken from a frame image's location: the folder holding it.

#include "format_readers/common/video_identifier.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fr = orvane_data_processing::format_readers;

namespace {

// The result is the name of the last folder before the final slash-separated part, with empty
// parts from repeated slashes skipped. A name with no folder gives "". Addresses are split on
// every slash, query included, so "?sig=a/b" makes "f.jpg?sig=a" the folder.
TEST(ExtractVideoIdentifier, GivesTheNameOfTheFolderHoldingTheFile) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"frames/video_7/000012.jpg", "video_7"},
      {"a//c.jpg", "a"},
      {"a/b/", "b"},
      {"c.jpg", ""},
      {"/c.jpg", ""},
      {"//c.jpg", ""},
      {"/data/train/cam1/cam1_0.jpg", "cam1"},
      {"https://store.example/bucket/cam2/f.jpg?sig=a/b", "f.jpg?sig=a"},
      {"https://store.example/bucket/cam2/f.jpg", "cam2"},
      {"x/y//z/", "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fr::extract_video_identifier(c.path), std::optional<std::string>(c.expected))
        << c.path;
  }
}

// Only the empty path gives no value at all.
TEST(ExtractVideoIdentifier, GivesNothingForAnEmptyPath) {
  EXPECT_EQ(fr::extract_video_identifier(""), std::nullopt);
}

}  // namespace
