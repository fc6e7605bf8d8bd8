/*
 * Checks process_final_annotations, which takes item batches, an output folder, a format name and
 * a version, flattens the batches and hands the items to the writer for that format. The cases
 * check which file each format name leaves, the progress lines logged on the way, and the closing
 * "TRAIN EXPORT SUCCESS" info line. They also check that failures reach the caller as exceptions
 * without that line. Items come from the shared image_item and annotation fixtures.
 */
#include "train_export/annotations/process_final_annotations.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/annotations/fixtures.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::TempDir;
using odp::train_export::process_final_annotations;
using odp::train_export::testing::annotation;
using odp::train_export::testing::image_item;

namespace {

// One train image name.jpg with a single box of the given category; giving each item its own
// category makes the order of the id map visible.
Json labelled(const std::string& name, const std::string& category) {
  return image_item(name + ".jpg", "train",
                    Json::array({annotation(category, Json::parse("[0, 0, 10, 10]"))}));
}

// An empty batch list stops after one warning: the log holds exactly that line, and the output
// folder stays empty.
TEST(ProcessFinalAnnotations, EmptyInputOnlyWarns) {
  TempDir dir;
  LogCapture logs;
  process_final_annotations({}, dir.path(), "yolo", "v1.0");
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"warning: No items to process for annotations"});
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ProcessFinalAnnotations, FlattensBatchesInOrderForTheWriter) {
  TempDir dir;
  LogCapture logs;
  const std::vector<Json> batches{Json::array({labelled("a", "first"), labelled("b", "second")}),
                                  Json::array({labelled("c", "third")})};
  // "YoLo" matches the YOLO writer regardless of case, yet the debug line logs the name as given.
  // The three items from two batches are counted as 3, and categories are numbered from 0 in batch
  // order: first 0, second 1, third 2.
  process_final_annotations(batches, dir.path(), "YoLo", "v1.0");
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Processing final annotations for 3 items"));
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Input format: YoLo"));
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Writing YOLO format labels"));
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Categories ID map: {'first': 0, 'second': 1, 'third': 2}"));
  EXPECT_TRUE(fs::exists(dir.file("data.yaml")));
  EXPECT_EQ(logs.messages(spdlog::level::info).back(), "TRAIN EXPORT SUCCESS");
}

// Format names are matched ignoring case, with "MSCOCO" selecting the same writer as "coco".
// Unknown names and names with surrounding spaces write nothing, yet still end with the success
// line.
TEST(ProcessFinalAnnotations, SelectsTheWriterByFormat) {
  struct Case {
    const char* format;
    const char* written;  // nullptr: nothing written
    // Video cases pass an empty batch; even then those writers leave the file named in written.
    bool video = false;   // the video writers get an empty batch
  };
  const Case cases[] = {
      {"coco", "annotations/train.json"},
      {"MSCOCO", "annotations/train.json"},
      {"kinetics", "annotations/train.csv", true},
      {"mscoco_video", "annotations/train.json", true},
      {"Davis", "data.yaml", true},
      {"imagenet", nullptr},
      {" yolo", nullptr},
      {"coco ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TempDir dir;
    LogCapture logs;
    const Json batch = c.video ? Json::array() : Json::array({labelled("a", "cat")});
    process_final_annotations({batch}, dir.path(), c.format, "v1.0");
    if (c.written != nullptr) {
      EXPECT_TRUE(fs::exists(dir.file(c.written)));
    } else {
      EXPECT_TRUE(fs::is_empty(dir.path()));
    }
    EXPECT_EQ(logs.messages(spdlog::level::info).back(), "TRAIN EXPORT SUCCESS");
  }
}

// Two failure paths, neither of which reaches the success line.
TEST(ProcessFinalAnnotations, FailuresReachTheCallerWithoutTheSuccessLine) {
  TempDir dir;
  {
    LogCapture logs;
    // Two empty batches are not treated as "no items": the call logs a count of 0 and then raises
    // ValueError.
    EXPECT_THROW(
        process_final_annotations({Json::array(), Json::array()}, dir.path(), "yolo", "v1.0"),
        odp::ValueError);
    EXPECT_TRUE(logs.contains(spdlog::level::info, "Processing final annotations for 0 items"));
    EXPECT_FALSE(logs.contains("TRAIN EXPORT SUCCESS"));
  }
  {
    LogCapture logs;
    // A null batch raises TypeError before any line is logged, not even the count, so the batch
    // kinds are read before the first log line.
    EXPECT_THROW(process_final_annotations({Json::array({labelled("a", "cat")}), nullptr},
                                           dir.path(), "yolo", "v1.0"),
                 odp::TypeError);
    EXPECT_TRUE(logs.lines().empty());
  }
}

}  // namespace
