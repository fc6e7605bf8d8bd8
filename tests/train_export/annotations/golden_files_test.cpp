// Every export format against files checked in under golden/: the inputs are
// golden/*_items.json, the expected trees golden/<format>/. Set
// ODP_UPDATE_GOLDEN=1 to rewrite the expected trees after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "core/json.hpp"
#include "support/temp_dir.hpp"
#include "train_export/annotations/coco_annotations.hpp"
#include "train_export/annotations/davis_annotations.hpp"
#include "train_export/annotations/kinetics_labels.hpp"
#include "train_export/annotations/video_coco_annotations.hpp"
#include "train_export/annotations/yolo_labels.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::read_file;
using odp::testing::TempDir;
using odp::testing::write_file;
using namespace odp::train_export;

namespace {

// The folder comes from a compile definition.
const std::string kGolden = ODP_ANNOTATION_GOLDEN_DIR;

using Writer = std::function<void(const std::string&, const ItemList&, const std::string&)>;

// Relative path to contents of every file under `root`.
std::map<std::string, std::string> tree(const std::string& root) {
  // A missing root gives an empty map, so the assertion below fails instead of passing with
  // nothing to compare.
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = read_file(entry.path().string());
    }
  }
  return files;
}

TEST(GoldenFiles, EveryFormatWritesItsLayoutByteForByte) {
  struct Row {
    const char* format;
    const char* items;
    Writer writer;
  };
  const Row rows[] = {
      {"yolo", "image_items.json", write_yolo_labels},
      {"mscoco", "image_items.json",
       [](const std::string& path, const ItemList& items, const std::string& version) {
         // A fixed clock keeps "date_captured" stable across runs.
         write_mscoco_annotation_files(path, items, version, [] { return "2025-03-25 10:00:00"; });
       }},
      {"kinetics", "kinetics_items.json", write_kinetics_labels},
      {"mscoco_video", "video_items.json", write_video_coco_annotations},
      {"davis", "davis_items.json", write_davis_yolo_annotations},
  };
  // Only the variable's presence is checked, so any value, even "0", turns on rewriting.
  const bool update = std::getenv("ODP_UPDATE_GOLDEN") != nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    TempDir dir;
    const Json items = odp::read_json_file(kGolden + "/" + row.items);
    testing::internal::CaptureStdout();
    row.writer(dir.path(), items_of(items), "v1.0");
    // The writers' printed output is captured and thrown away.
    testing::internal::GetCapturedStdout();

    const auto written = tree(dir.path());
    const std::string expected_root = kGolden + "/" + row.format;
    if (update) {
      // The old tree is cleared first, so files that are no longer written also disappear from the
      // expected tree.
      fs::remove_all(expected_root);
      for (const auto& [path, bytes] : written) write_file(expected_root + "/" + path, bytes);
    }
    const auto expected = tree(expected_root);
    ASSERT_FALSE(expected.empty());
    // The map comparison checks both paths and bytes, so an extra, missing or changed file fails.
    EXPECT_EQ(written, expected);
  }
}

}  // namespace
