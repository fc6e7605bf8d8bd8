// Cloud paths and layout-relative paths are pure text rules: tables of cases.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/errors.hpp"
#include "intake_helpers/upload/cloud_paths.hpp"
#include "intake_helpers/upload/relative_paths.hpp"
#include "support/log_capture.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;

namespace {

// A nullptr in `generic` means get_cloud_file_path must throw ValueError. `mot` and `mscoco`
// always have a value, so those two functions never refuse these cases.
struct CloudCase {
  const char* base;
  const char* file;
  bool with_version;
  const char* generic;  // nullptr: refused
  const char* mot;
  const char* mscoco;
};

TEST(CloudPaths, RulesOfTheThreeLayouts) {
  const CloudCase cases[] = {
      {"/data/set", "/data/set/train/seq1/f1.jpg", false, "ds1/train/seq1/f1.jpg",
       "ds1/train/seq1/f1.jpg", "ds1/set/train/seq1/f1.jpg"},
      {"/data/set", "/data/set/train/seq1/f1.jpg", true, "ds1/beta/train/seq1/f1.jpg",
       "ds1/beta/train/seq1/f1.jpg", "ds1/beta/set/train/seq1/f1.jpg"},
      {"/data/set/", "/data/set/train/f1.jpg", false, "ds1/train/f1.jpg", "ds1/train/f1.jpg",
       "ds1/set/train/f1.jpg"},
      // Outside the folder: never a ".." in a cloud path.
      {"/data/set", "/data/other/f1.jpg", false, nullptr, "ds1/f1.jpg", "ds1/f1.jpg"},
      // A sibling whose name begins like the folder's is outside it too.
      {"/data/set", "/data/set2/f1.jpg", false, nullptr, "ds1/f1.jpg", "ds1/f1.jpg"},
      // The component named like the folder that is nearest to the file wins.
      {"/data/clips", "/data/clips/train/clips/f1.jpg", false, "ds1/train/clips/f1.jpg",
       "ds1/train/clips/f1.jpg", "ds1/clips/f1.jpg"},
      {"/data/set", "/data/set/./train//x/../f1.jpg", false, "ds1/train/f1.jpg", "ds1/train/f1.jpg",
       "ds1/set/train/f1.jpg"},
      {"/data/set", "/data/set", false, "ds1/.", "ds1/.", "ds1/set"},
  };
  for (const CloudCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.file);
    if (c.generic == nullptr) {
      EXPECT_THROW(ih::get_cloud_file_path("ds1", "beta", c.base, c.file, c.with_version),
                   odp::ValueError);
    } else {
      EXPECT_EQ(ih::get_cloud_file_path("ds1", "beta", c.base, c.file, c.with_version), c.generic);
    }
    EXPECT_EQ(ih::get_video_mot_cloud_file_path("ds1", "beta", c.base, c.file, c.with_version),
              c.mot);
    EXPECT_EQ(ih::get_video_mscoco_cloud_file_path("ds1", "beta", c.base, c.file, c.with_version),
              c.mscoco);
  }
}

TEST(CloudPaths, RelativePathsResolveAgainstTheWorkingFolder) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // The relative folder and file are resolved against /tmp. The working folder is restored before
  // any check can stop the test.
  std::filesystem::current_path("/tmp");
  const std::string generic = ih::get_cloud_file_path("ds1", "", "set", "set/train/f1.jpg");
  const std::string mot = ih::get_video_mot_cloud_file_path("ds1", "", "set", "set/train/f1.jpg");
  const std::string mscoco =
      ih::get_video_mscoco_cloud_file_path("ds1", "", "set", "set/train/f1.jpg");
  std::filesystem::current_path(previous);
  // An empty version adds no component.
  EXPECT_EQ(generic, "ds1/train/f1.jpg");
  EXPECT_EQ(mot, "ds1/train/f1.jpg");
  EXPECT_EQ(mscoco, "ds1/set/train/f1.jpg");
}

TEST(CloudPaths, VersionAndIdHandling) {
  // An empty version adds nothing; a version left out plays no part.
  EXPECT_EQ(ih::get_cloud_file_path("ds1", "", "/d", "/d/f.jpg", true), "ds1/f.jpg");
  // With versioning off, even a version of "../x" is ignored and not checked.
  EXPECT_EQ(ih::get_cloud_file_path("ds1", "../x", "/d", "/d/f.jpg", false), "ds1/f.jpg");
  for (const char* bad_id : {"..", "a/b", ""}) {
    // An id that is "..", contains a slash or is empty is refused.
    EXPECT_THROW(ih::get_cloud_file_path(bad_id, "", "/d", "/d/f.jpg"), odp::ValueError) << bad_id;
  }
  // With versioning on, a version of ".." is refused.
  EXPECT_THROW(ih::get_cloud_file_path("ds1", "..", "/d", "/d/f.jpg", true), odp::ValueError);
  // An empty file path is refused.
  EXPECT_THROW(ih::get_cloud_file_path("ds1", "", "/d", ""), odp::ValueError);

  odp::testing::LogCapture logs;
  ih::get_video_mot_cloud_file_path("ds1", "", "/d", "/d/f.jpg");
  // The MOT form logs its result at debug level.
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "constructed cloud file path: ds1/f.jpg"));
}

TEST(RelativePaths, YoutubeBbKeepsThePathFromTheFolderAboveTheFirstSplit) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/data/ytbb/train/vid1/f1.jpg", "ytbb/train/vid1/f1.jpg"},
      {"/data/test/ytbb/val/vid1/f1.jpg", "data/test/ytbb/val/vid1/f1.jpg"},
      {"train/vid1/f1.jpg", "train/vid1/f1.jpg"},
      {"/train/f1.jpg", "train/f1.jpg"},
      {"/data/ytbb/Train/vid1/f1.jpg", std::nullopt},
      {"/data/training/validation/f1.jpg", std::nullopt},
      {"/data/x/val", "x/val"},
      {"/data/ytbb/tmp/../train/vid1/f1.jpg", "ytbb/train/vid1/f1.jpg"},
      {"/data/ytbb/train/vid1/", "ytbb/train/vid1"},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ih::get_youtube_bb_relative_path(path), expected) << path;
  }
}

TEST(RelativePaths, DavisKeepsTheLastFourComponents) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/data/davis/JPEGImages/bear/f1.jpg", "davis/JPEGImages/bear/f1.jpg"},
      {"/a/b/c", "a/b/c"},
      {"/a/b", std::nullopt},
      {"a/b/c", std::nullopt},
      {"a/b/c/d", "a/b/c/d"},
      {"a/b/c/d/", "a/b/c/d"},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(ih::get_davis_relative_path(path), expected) << path;
  }
}

}  // namespace
