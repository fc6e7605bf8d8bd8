// The fixed augmentation job run through `orvane-job augment` against the
// local platform: what reaches the backend and the object store, and how
// failures are reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "platform/local_platform/item_routes.hpp"
#include "platform/local_platform/upload_routes.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using odp::platform::RouteRequest;
using odp::platform::RouteResponse;

namespace {

// Runs the augment job as a child process against a local platform fixture that serves the backend
// routes and an object store. Each test then inspects the recorded requests, stored objects and
// item files, status updates, stderr and the work folder. SetUp stores one JPEG twice and writes
// three v1.0 items for dataset ds1: a train item "a", a val item "b", and a train item "c" whose
// object is never stored. It also writes existing partition stats. run registers the upload and
// item routes, writes action act1 with the augmentation list, and launches the process. kWidth and
// kHeight are the size declared in each source record.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

Json annotation(const char* id, Json box) {
  return Json{{"id", id}, {"category", "cat"}, {"bbox", std::move(box)}};
}

// Builds a source record with a single v1.0 version entry carrying its split and annotations.
// Height and width are declared here, not read from the image.
Json source_item(const char* id, const char* split, const std::string& url, Json annotations) {
  return Json{{"_id", id},
              {"_idDataset", "ds1"},
              {"filename", std::string(id) + ".jpg"},
              {"fileLocation", url},
              {"height", kHeight},
              {"width", kWidth},
              {"versionInfo", Json::array({Json{{"version", "v1.0"},
                                                {"itemSetType", split},
                                                {"annotation", std::move(annotations)}}})}};
}

// A backend-style reply used by failure routes, where the message is expected to reach the FAILED
// description.
Json json_answer(bool success, const char* message) {
  return Json{{"success", success}, {"data", nullptr}, {"message", message}};
}

class AugmentJobRun : public ::testing::Test {
 protected:
  void SetUp() override {
    source_jpeg_ = odp::testing::make_test_jpeg(kWidth, kHeight, 7);
    // put_object returns the URL the job downloads from. Item "c" instead gets the URL of an
    // object that was never stored, so its download fails.
    const std::string url = platform_.put_object("ds1/a.jpg", source_jpeg_);
    sources_ = Json::array({
        source_item(
            "a", "train", url,
            Json::array({annotation("a0", {4, 6, 10, 12}), annotation("a1", {40, 5, 10, 10}),
                         annotation("a2", {20, 20, 8, 8})})),
        source_item("b", "val", platform_.put_object("ds1/b.jpg", source_jpeg_), Json::array()),
        source_item("c", "train", platform_.object_url("ds1/missing.jpg"), Json::array()),
    });
    platform_.write_items("ds1", "v1.0", sources_);
    Json stats = Json::array();
    // Existing partitions are listed as 1, 3, 2. The job's new partition is expected to be 4, one
    // above the highest, not one above the last listed.
    for (int number : {1, 3, 2}) stats.push_back(Json{{"partitionNum", number}});
    platform_.write_response("GET", "/v2/dataset/ds1",
                             Json{{"success", true}, {"data", {{"partitionStats", stats}}}});
  }

  odp::testing::ProcessResult run(const Json& augmentations) {
    // Registered inside run so that any routes a test added beforehand are registered first.
    odp::platform::add_upload_routes(platform_.server());
    odp::platform::add_item_routes(platform_.server());
    platform_.write_action("act1", Json{{"action", "data_augmentation"},
                                        {"serviceName", "augmentation"},
                                        {"jobParams",
                                         {{"dataset_id", "ds1"},
                                          {"dataset_version", "v1.0"},
                                          {"augmentations", augmentations},
                                          {"bucket_token", "s3cr3t"}}}});
    // Debug logging makes the job write as much as it can to stderr, so the check that the bucket
    // token never appears there covers debug output too.
    return odp::testing::run_process(
        {ODP_JOB_APP, "augment", "--action-id", "act1", "--work-dir", work_.path()},
        {{"ORVANE_BACKEND_URL", platform_.base_url()}, {"SPDLOG_LEVEL", "debug"}});
  }

  // A prefix match with rfind at position 0, so paths carrying a query string still count.
  std::vector<Json> requests_to(const std::string& path) const {
    std::vector<Json> found;
    for (const Json& request : platform_.requests()) {
      if (request["path"].get<std::string>().rfind(path, 0) == 0) found.push_back(request);
    }
    return found;
  }

  std::vector<std::string> status_codes() const {
    std::vector<std::string> codes;
    for (const Json& update : platform_.status_updates()) codes.push_back(update["stepCode"]);
    return codes;
  }

  // Each run, successful or failed, is expected to leave the work directory with nothing in it.
  bool work_folder_empty() const { return std::filesystem::is_empty(work_.path()); }

  odp::testing::LocalPlatformFixture platform_;
  odp::testing::TempDir work_;
  std::string source_jpeg_;
  Json sources_;
};

TEST_F(AugmentJobRun, AugmentsEachTrainItemOncePerConfigurationIntoTheNextPartition) {
  // Two configurations over the one eligible item give two new items: "b" is in val and "c"'s
  // image cannot be downloaded, so only "a" is augmented, once per configuration.
  const auto result = run(Json::parse(R"([{"mirror_flip": {"p": 1.0}}, {"posterize": {}}])"));
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const auto inserts = requests_to("/v2/dataset/insert_dataset_items");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0]["body"]["datasetId"], "ds1");
  const Json& items = inserts[0]["body"]["datasetItems"];
  ASSERT_EQ(items.size(), 2u);  // "b" is in val, "c" has no image
  std::set<std::string> names;
  std::uintmax_t total_bytes = 0;
  for (const Json& item : items) {
    // Partition 4 is one above the highest existing partition, 3.
    EXPECT_EQ(item["partitionNumber"], 4);
    const std::string name = item["filename"];
    names.insert(name);
    EXPECT_EQ(item["local_file_path"], name);
    EXPECT_EQ(item["cloud_file_path"], "ds1/" + name);
    EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
    // No key starting with _augment may reach the backend, so any such field has to be gone before
    // the insert.
    for (const auto& [key, value] : item.items())
      EXPECT_EQ(key.rfind("_augment", 0), std::string::npos);
    const auto stored = platform_.read_object("ds1/" + name);
    ASSERT_TRUE(stored) << name;
    total_bytes += stored->size();
  }
  EXPECT_EQ(names.size(), 2u);

  // Item then configuration order: the mirrored copy first.
  const Json& mirrored = items[0]["versionInfo"][0]["annotation"];
  ASSERT_EQ(mirrored.size(), 3u);
  EXPECT_EQ(mirrored[0]["id"], "a0");
  // With the image 64 wide, mirroring maps x to 64 - x - width: 64 - 4 - 10 = 50 and 64 - 40 - 10
  // = 14, while y stays the same. Posterize leaves geometry alone, so the second copy keeps the
  // integer box.
  EXPECT_EQ(mirrored[0]["bbox"], Json::parse("[50.0, 6.0, 10.0, 12.0]"));
  EXPECT_EQ(mirrored[1]["bbox"], Json::parse("[14.0, 5.0, 10.0, 10.0]"));
  EXPECT_EQ(items[1]["versionInfo"][0]["annotation"][0]["bbox"], Json::parse("[4, 6, 10, 12]"));

  const auto partitions = requests_to("/v2/dataset/create-partition");
  ASSERT_EQ(partitions.size(), 1u);
  const Json& stats = partitions[0]["body"]["partitionStats"];
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0]["partitionNum"], 4);
  EXPECT_EQ(stats[0]["sampleCount"], 2);
  // The size is the bytes actually stored for the new items divided by 1048576, which makes it
  // mebibytes.
  EXPECT_DOUBLE_EQ(stats[0]["diskSizeMB"].get<double>(), total_bytes / 1048576.0);
  EXPECT_EQ(partitions[0]["body"]["sourceVersion"], "v1.0");
  EXPECT_EQ(partitions[0]["body"]["targetVersion"], "v1.0");

  // The sources are untouched; the version now also lists the new items.
  EXPECT_EQ(platform_.read_object("ds1/a.jpg"), source_jpeg_);
  // The v1.0 item file holds the three sources unchanged, followed by the two inserted items.
  // These get a fresh _id and a fileLocation under the object base URL.
  const Json stored = odp::read_json_file(platform_.root() + "/datasets/ds1/v1.0/items.json");
  ASSERT_EQ(stored.size(), 5u);
  for (std::size_t index = 0; index < 3; ++index) EXPECT_EQ(stored[index], sources_[index]);
  EXPECT_EQ(
      stored[3]["fileLocation"].get<std::string>().find(platform_.base_url() + "/objects/ds1/"),
      0u);
  EXPECT_NE(stored[3]["_id"], "a");

  // Exactly two updates, processing then success. Each has six fields and never echoes jobParams,
  // which holds the bucket token.
  EXPECT_EQ(status_codes(), (std::vector<std::string>{"DCKR_PROC", "SUCCESS"}));
  for (const Json& update : platform_.status_updates()) {
    EXPECT_EQ(update.size(), 6u);
    EXPECT_FALSE(update.contains("jobParams"));
  }
  EXPECT_EQ(result.err.find("s3cr3t"), std::string::npos);
  // Dropping "b" for its split is not counted as a loss, so filtering reports 0 and the download
  // stage reports 1, for "c".
  EXPECT_NE(result.err.find("Items left out per stage: Filter Dataset Items 0, Download Original "
                            "Images 1"),
            std::string::npos);
  EXPECT_NE(result.err.find("Error downloading image c.jpg: "), std::string::npos);
  EXPECT_TRUE(work_folder_empty());
}

TEST_F(AugmentJobRun, ACropThatDropsABoxRemovesItsAnnotation) {
  // The crop keeps x 0..32 at full height. a0 (x 4..14) and a2 (x 20..28) fit and keep their
  // coordinates because the crop starts at the origin, while a1 at x 40 falls outside and its
  // annotation is removed.
  const auto result = run(Json::parse(R"([{"crop": {"x_min": 0, "y_min": 0, "x_max": 32,
                                                   "y_max": 48}}])"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto inserts = requests_to("/v2/dataset/insert_dataset_items");
  ASSERT_EQ(inserts.size(), 1u);
  const Json& item = inserts[0]["body"]["datasetItems"][0];
  EXPECT_EQ(item["width"], 32);
  const Json& annotations = item["versionInfo"][0]["annotation"];
  ASSERT_EQ(annotations.size(), 2u);
  EXPECT_EQ(annotations[0]["id"], "a0");
  EXPECT_EQ(annotations[0]["bbox"], Json::parse("[4, 6, 10, 12]"));
  EXPECT_EQ(annotations[1]["id"], "a2");
  EXPECT_EQ(annotations[1]["bbox"], Json::parse("[20, 20, 8, 8]"));
}

struct FailureCase {
  const char* name;
  // JSON text, parsed by the test before run.
  const char* augmentations;
  // Routes added here take precedence over the standard ones.
  std::function<void(odp::platform::LocalPlatform&)> arrange;
  const char* reason;  // part of the FAILED status description
};

class AugmentJobFailure : public AugmentJobRun,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AugmentJobFailure, ReportsFailedAndExitsWithOne) {
  const FailureCase& c = GetParam();
  // Runs before run, so the routes it adds are registered ahead of the standard ones.
  if (c.arrange) c.arrange(platform_.server());
  const auto result = run(Json::parse(c.augmentations));
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const auto updates = platform_.status_updates();
  ASSERT_EQ(status_codes(), (std::vector<std::string>{"DCKR_PROC", "FAILED"}));
  const std::string description = updates.back()["statusDescription"];
  // Every FAILED description starts with this prefix, followed by text that must contain the
  // case's reason.
  EXPECT_EQ(description.rfind("Dataset augmentation failed: ", 0), 0u) << description;
  EXPECT_NE(description.find(c.reason), std::string::npos) << description;
  EXPECT_TRUE(work_folder_empty());
}

// An unknown name surfaces in the description. "fda" is refused with FDA named. A success-false
// insert reply passes its message through. Unreachable upload URLs fail the run with the upload
// stage named.
INSTANTIATE_TEST_SUITE_P(
    Cases, AugmentJobFailure,
    ::testing::Values(
        FailureCase{"UnknownTransform", R"([{"no_such_transform": {}}])", {}, "no_such_transform"},
        FailureCase{"RefusedTransform", R"([{"fda": {}}])", {}, "FDA"},
        FailureCase{"InsertRefused", R"([{"posterize": {}}])",
                    [](odp::platform::LocalPlatform& server) {
                      server.add_route("POST", "/v2/dataset/insert_dataset_items",
                                       [](const RouteRequest&, const std::string&) {
                                         return RouteResponse{
                                             200, odp::dump_json(json_answer(false, "quota")),
                                             "application/json"};
                                       });
                    },
                    "quota"},
        FailureCase{"UploadFailsForGood", R"([{"posterize": {}}])",
                    [](odp::platform::LocalPlatform& server) {
                      // Addresses nobody answers at: every attempt is refused.
                      server.add_route(
                          "POST", "/v2/dataset/get_batch_pre_signed_upload_urls",
                          [](const RouteRequest& request, const std::string&) {
                            // Maps every requested file name to one unreachable signed URL, so
                            // each upload attempt fails however often it is retried.
                            const Json asked = odp::parse_json(request.body);
                            Json urls = Json::object();
                            for (const Json& name : asked["fileNames"]) {
                              urls[name.get<std::string>()] =
                                  "http://127.0.0.1:1/objects/x.jpg?X-Signature=00";
                            }
                            Json body{{"success", true}, {"data", urls}, {"message", ""}};
                            return RouteResponse{200, odp::dump_json(body), "application/json"};
                          });
                    },
                    "Upload Augmented Images"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
