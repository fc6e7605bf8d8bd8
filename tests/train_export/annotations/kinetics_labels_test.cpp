/*
 * Checks the Kinetics-style CSV label writer and kinetics_youtube_id, which turns a video filename
 * into the youtube_id column. Each test builds items in memory with kinetics_item and entry and
 * calls write_kinetics_labels on a temporary folder with a target version. It then reads the
 * per-split CSV files back and checks the lines caught by LogCapture. The expectations fix the CSV
 * dialect: CRLF line ends, quotes around fields holding commas or double quotes, numbers kept in
 * the form they were given, and empty fields for null values.
 */
#include "train_export/annotations/kinetics_labels.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using namespace odp::train_export;

namespace {

// Header row at the top of every split file; its six columns match the six fields of each expected
// row, and it also ends in CRLF.
constexpr const char* kHeader = "label,youtube_id,time_start,time_end,split,is_cc\r\n";

// versionInfo holds one entry for the given version, and the first fileInfo element holds the
// video filename; passing another version makes the writer skip the item.
Json kinetics_item(const std::string& id, const std::string& filename, const Json& entries,
                   const std::string& version = "v1.0") {
  return Json{{"_id", id},
              {"versionInfo", Json::array({Json{{"version", version}}})},
              {"fileInfo", Json::array({Json{{"video", Json{{"filename", filename}}}}})},
              {"annotationInfo", entries}};
}

// One annotationInfo entry: itemSetType names the split, and video holds the category/segment
// objects that become rows.
Json entry(const Json& split, const Json& segments, const std::string& version = "v1.0") {
  return Json{{"version", version}, {"itemSetType", split}, {"video", segments}};
}

TEST(WriteKineticsLabels, WritesRowsPerSplitInTheCsvDialect) {
  TempDir dir;
  LogCapture logs;
  const Json items = Json::array({
      kinetics_item(
          "v1", "clip_01.mp4",
          Json::array({
              entry("train", Json::parse(R"([{"category": "dancing", "segment": [1.5, 4]},
                                                       {"category": "walking, fast", "segment": [3, 3.0]},
                                                       {"category": "say \"hi\"", "segment": [1e-05, null]}])")),
              entry("Train", Json::parse(R"([{"category": "x", "segment": [0, 1]}])")),
              entry("test", Json::parse(R"([{"category": "jumping jacks", "segment": [0, 1]}])")),
              // Segments of another version do not belong in this export.
              entry("val", Json::parse(R"([{"category": "old", "segment": [0, 1]}])"), "v0.9"),
          })),
      kinetics_item("v2", "sub/archive.tar.gz",
                    Json::array({entry("val", Json::parse(R"([{"category": "a", "segment": [0, 1]},
                                                              {"category": "b", "segment": [0, 1, 2]},
                                                              {"category": "c", "segment": [0, 1]}])"))})),
      kinetics_item(
          "v3", "other.mp4",
          Json::array({entry("train", Json::parse(R"([{"category": "z", "segment": [0, 1]}])"))}),
          "v2.0"),
  });
  // With target "v1.0", neither item v3 (version info v2.0 only) nor the v0.9 entry of v1 adds
  // rows.
  write_kinetics_labels(dir.path(), items_of(items), "v1.0");

  // Segment numbers keep their text form, so 3.0 stays 3.0 and 1e-05 stays 1e-05, and a null end
  // becomes an empty field. "walking, fast" is quoted because of its comma, and the inner quotes
  // of say "hi" are doubled.
  EXPECT_EQ(read_file(dir.file("annotations/train.csv")),
            std::string(kHeader) + "dancing,clip_01,1.5,4,train,0\r\n" +
                "\"walking, fast\",clip_01,3,3.0,train,0\r\n" +
                "\"say \"\"hi\"\"\",clip_01,1e-05,,train,0\r\n");
  // test.csv holds the one row from v1's test entry. val.csv comes from v2 alone: the three-number
  // segment of "b" ends that entry after "a", and the youtube_id sub/archive.tar keeps the folder
  // and drops only .gz.
  EXPECT_EQ(read_file(dir.file("annotations/test.csv")),
            std::string(kHeader) + "jumping jacks,clip_01,0,1,test,0\r\n");
  // A bad segment ends its entry; rows before it stay.
  EXPECT_EQ(read_file(dir.file("annotations/val.csv")),
            std::string(kHeader) + "a,sub/archive.tar,0,1,val,0\r\n");

  // Split names match case-sensitively, so "Train" is rejected with a warning naming the item id,
  // while v1's other entries still give rows.
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping video v1 - invalid split type: Train"));
  // Only the prefix is checked; the text after the colon comes from the failure raised by the bad
  // segment.
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error processing annotation for video v2: "));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Skipping video v3 - no matching version info"));
  // The info line gives dir.path() joined with annotations/test.csv, one such line for each split
  // file written.
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Test annotations saved to: " + dir.path() + "/annotations/test.csv"));
}

// An item whose fileInfo is an empty array makes the whole call throw odp::Error rather than being
// skipped. The train row of the item before it is already on disk.
TEST(WriteKineticsLabels, ItemWithoutFileInfoEndsTheCallKeepingEarlierRows) {
  TempDir dir;
  LogCapture logs;
  Json broken = kinetics_item("v2", "b.mp4", Json::array());
  // With fileInfo emptied, there is no first element to read the filename from.
  broken["fileInfo"] = Json::array();
  const Json items = Json::array({
      kinetics_item(
          "v1", "a.mp4",
          Json::array({entry("train", Json::parse(R"([{"category": "x", "segment": [0, 1]}])"))})),
      broken,
  });
  EXPECT_THROW(write_kinetics_labels(dir.path(), items_of(items), "v1.0"), odp::Error);
  EXPECT_EQ(read_file(dir.file("annotations/train.csv")),
            std::string(kHeader) + "x,a,0,1,train,0\r\n");
  // No "saved to" line appears, so the per-split info lines come only after every item has been
  // handled.
  EXPECT_FALSE(logs.contains("saved to"));
}

TEST(KineticsYoutubeId, DropsOnlyTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"clip.mp4", "clip"},         {"archive.tar.gz", "archive.tar"}, {".hidden", ".hidden"},
      {"set.b/clip", "set.b/clip"}, {"sub/clip.mp4", "sub/clip"},      {"", ""},
  };
  // Streaming the name labels which case failed.
  for (const auto& [name, expected] : cases) EXPECT_EQ(kinetics_youtube_id(name), expected) << name;
}

}  // namespace
