// Whole exports against the local platform over loopback HTTP.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "export_fixture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using ::testing::HasSubstr;
namespace te = odp::train_export;

namespace {

// Action document for one export of dataset ds1 at version v1.0 in a single format.
Json export_action(const std::string& format) {
  return Json{{"action", "export"},
              {"serviceName", "data-processing"},
              {"jobParams",
               {{"dataset_id", "ds1"}, {"dataset_version", "v1.0"}, {"input_formats", {format}}}}};
}

// Image item with a single v1.0 annotation. The height and width match the 16x12 images that
// put_image stores.
Json item(const std::string& id, const std::string& filename, const std::string& split,
          const std::string& url, const std::string& category = "cat") {
  return Json{{"_id", id},
              {"_idDataset", "ds1"},
              {"filename", filename},
              {"fileLocation", url},
              {"height", 12},
              {"width", 16},
              {"versionInfo",
               {{{"version", "v1.0"},
                 {"itemSetType", split},
                 {"annotation", {{{"category", category}, {"bbox", {1, 2, 3, 4}}}}}}}}};
}

class ExportEndToEndTest : public odp::testing::ExportFixture {
 protected:
  // Runs the job with a writer that records the stop callback's input.
  void run_export() {
    // The writer lambda flattens each result list into written_ids, so tests can check which items
    // reached the annotation writer; its fourth argument is ignored.
    te::TrainExport job(platform().session(), "a1",
                        [this](const std::vector<Json>& results, const std::string& base,
                               const std::string& input_format, const std::string&) {
                          ++writer_calls;
                          writer_base = base;
                          writer_format = input_format;
                          for (const Json& result : results) {
                            for (const Json& saved : result) written_ids.push_back(saved["_id"]);
                          }
                        });
    // The checks in each test read what this call left behind: files, status updates, logs and
    // writer fields.
    job.start_processing();
  }

  int writer_calls = 0;
  std::string writer_base;
  std::string writer_format;
  std::vector<std::string> written_ids;
};

TEST_F(ExportEndToEndTest, YoloExportWritesTheDownloadedImagesOnly) {
  Json items = Json::array();
  const std::vector<std::string> splits = {"train", "val", "test", "unassigned"};
  // Twelve items cycle through four splits, so items 3, 7 and 11 are unassigned.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "img" + std::to_string(i) + ".jpg";
    items.push_back(item("i" + std::to_string(i), "uploads/" + name, splits[i % 4],
                         put_image("ds1/" + name, i + 1)));
  }
  // The object was never stored, so this download fails.
  items.push_back(item("missing", "missing.jpg", "train", platform().object_url("ds1/none.jpg")));
  // An HTML body saved under a .jpg name; the test expects an error for it just as for a missing
  // object.
  items.push_back(
      item("html", "login.jpg", "val", put_object("ds1/login.jpg", "<!doctype html><p>login</p>")));
  platform().write_items("ds1", "v1.0", items);
  platform().write_action("a1", export_action("YOLO"));

  run_export();

  std::vector<std::string> updates;
  for (const Json& update : platform().status_updates()) updates.push_back(odp::dump_json(update));
  // Status updates are compared as serialized text, so key order and spacing are part of the
  // check. The job adds dataset_path to jobParams.
  const std::string head =
      R"({"_id": "a1", "action": "export", "serviceName": "data-processing", )";
  const std::string params =
      R"("jobParams": {"dataset_id": "ds1", "dataset_version": "v1.0", "input_formats": ["YOLO"], )"
      R"("dataset_path": "/usr/src/workspace/ds1-v1.0-yolo")";
  EXPECT_THAT(updates,
              ::testing::ElementsAre(
                  head +
                      R"("stepCode": "DCKR_ACK", "status": "ACK", "statusDescription": )"
                      R"("Action is acknowledged by data processing service", )" +
                      params + "}}",
                  head +
                      R"("stepCode": "DCKR_PROC", "status": "OK", "statusDescription": )"
                      R"("Dataset preparation started", )" +
                      params + R"(, "sample_count": 1}})",
                  head + R"("stepCode": "SUCCESS", "status": "SUCCESS", "statusDescription": )"
                         R"("Dataset Preparation completed"})"));

  std::vector<std::string> expected_files;
  std::vector<std::string> expected_ids;
  for (int i = 0; i < 12; ++i) {
    // Unassigned items are not written. The layout is images/<split>/<base name>, with the
    // "uploads/" prefix dropped.
    if (splits[i % 4] == "unassigned") continue;
    const std::string name = "img" + std::to_string(i) + ".jpg";
    const std::string relative = "images/" + splits[i % 4] + "/" + name;
    expected_files.push_back(relative);
    expected_ids.push_back("i" + std::to_string(i));
    // Each written file must match the stored object byte for byte.
    EXPECT_EQ(odp::testing::read_file("ds1-v1.0-yolo/" + relative), object_bytes("ds1/" + name));
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(files_under("ds1-v1.0-yolo"), expected_files);
  // Nothing but the export folder appears in the working folder.
  EXPECT_EQ(files_under("."), [&] {
    std::vector<std::string> all;
    for (const auto& file : expected_files) all.push_back("ds1-v1.0-yolo/" + file);
    return all;
  }());

  EXPECT_EQ(writer_calls, 1);
  EXPECT_EQ(writer_base, "ds1-v1.0-yolo");
  EXPECT_EQ(writer_format, "YOLO");
  // Only the set of ids is checked, not their order.
  EXPECT_THAT(written_ids, ::testing::UnorderedElementsAreArray(expected_ids));

  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error downloading image missing.jpg: "));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error downloading image login.jpg: "));
  // 14 counts the twelve images plus the missing one and the HTML one.
  EXPECT_TRUE(
      logs.contains(spdlog::level::info, "Successfully fetched 14 items for dataset version v1.0"));
  for (const auto& line : logs.lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("X-Signature")));
  // One warning counts what was left out (3 unassigned, 2 failed) and names a few.
  EXPECT_EQ(
      logs.count(spdlog::level::warn, "5 of 14 items were left out of the export, among them: "),
      1u);
  EXPECT_FALSE(logs.contains(spdlog::level::warn, "already holds files"));
}

TEST_F(ExportEndToEndTest, AFolderOfAnEarlierRunIsNamedInAWarning) {
  platform().write_items("ds1", "v1.0",
                         Json::array({item("i1", "a.jpg", "train", put_image("ds1/a.jpg", 1))}));
  platform().write_action("a1", export_action("YOLO"));
  // A file from an earlier run already lies in the export folder.
  odp::testing::write_file("ds1-v1.0-yolo/images/train/old.jpg", "earlier run");
  run_export();
  EXPECT_EQ(logs.count(spdlog::level::warn, "Export folder ds1-v1.0-yolo already holds files"), 1u);
  // The earlier file is kept as it was.
  EXPECT_EQ(odp::testing::read_file("ds1-v1.0-yolo/images/train/old.jpg"), "earlier run");
}

TEST_F(ExportEndToEndTest, NamesFromItemsNeverLeaveTheExportFolder) {
  const std::string url = put_image("ds1/a.jpg", 1);
  // Only a file name's base name counts, so "../../../c.jpg" lands as c.jpg. A category or split
  // of "../x" and a file name of ".." are refused.
  platform().write_items(
      "ds1", "v1.0",
      {item("c", "a.jpg", "train", url, "../x"), item("s", "b.jpg", "../x", url),
       item("f", "../../../c.jpg", "train", url, "dog"), item("d", "..", "val", url, "dog")});
  platform().write_action("a1", export_action("ImageNet"));

  run_export();

  EXPECT_EQ(files_under("."), std::vector<std::string>{"ds1-v1.0-imagenet/images/train/dog/c.jpg"});
  EXPECT_EQ(written_ids, std::vector<std::string>{"f"});
  // Refused items do not fail the job.
  EXPECT_EQ(platform().status_updates().back()["stepCode"], "SUCCESS");
}

TEST_F(ExportEndToEndTest, FailingPageCountFailsTheExport) {
  platform().write_items("ds1", "v1.0", Json::array());
  platform().write_action("a1", export_action("YOLO"));
  // The first ten count requests each answer HTTP 500.
  platform().set_faults({{"GET /v2/dataset/item/count", std::vector<int>(10, 500)}});

  // No writer is passed, since the job must fail before any writing.
  te::TrainExport job(platform().session(), "a1");
  EXPECT_THROW(job.start_processing(), odp::Error);

  const std::vector<Json> updates = platform().status_updates();
  // Only the ACK and then FAILED are sent, with no processing step between them.
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1]["stepCode"], "FAILED");
  EXPECT_EQ(updates[1]["status"], "FAILED");
  EXPECT_THAT(updates[1]["statusDescription"].get<std::string>(),
              ::testing::StartsWith("Dataset preparation failed: "));
  EXPECT_TRUE(logs.contains(spdlog::level::err, "Error in start_processing: "));
  // A failed count leaves no export folder behind.
  EXPECT_FALSE(fs::exists("ds1-v1.0-yolo"));
}

}  // namespace
