// Pre-signed uploads against the loopback platform: retries on the object
// store's answers, archives, and a whole small image dataset from scan to
// upload completion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/json_writer.hpp"
#include "intake_helpers/partitions.hpp"
#include "intake_helpers/scan.hpp"
#include "intake_helpers/upload/upload.hpp"
#include "platform/local_platform/upload_routes.hpp"
#include "platform/rpc_client.hpp"
#include "platform/session.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
using odp::Json;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using odp::testing::write_file;
using spdlog::level::err;
using spdlog::level::warn;

namespace {

class LocalPlatformUpload : public ::testing::Test {
 protected:
  // platform_ is declared before session_, and session_ before rpc_, so this initialisation order
  // is valid. rpc_ refers into session_.
  LocalPlatformUpload() : session_(platform_.session()), rpc_(*session_.rpc) {
    odp::platform::add_upload_routes(platform_.server());
  }

  // The next PUTs of the object get these statuses before the store answers.
  void script_object_faults(const std::string& object, std::vector<int> statuses) {
    // Statuses are keyed by method and object path, and the store answers with them in order on
    // the next PUTs of that object.
    Json faults = Json::object();
    faults["PUT /objects/" + object] = statuses;
    platform_.set_faults(faults);
  }

  std::string stored_object(const std::string& object) {
    // "<missing>" makes a comparison with real bytes fail with a readable value.
    return platform_.read_object(object).value_or("<missing>");
  }

  std::string local_file(const std::string& relative, const std::string& bytes) {
    const std::string path = data_.file(relative);
    write_file(path, bytes);
    return path;
  }

  static void expect_no_signature_logged(const LogCapture& logs) {
    // Fails the test for any captured log line containing "X-Signature".
    for (const std::string& line : logs.lines()) {
      EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("X-Signature"))) << line;
    }
  }

  TempDir data_;
  odp::testing::LocalPlatformFixture platform_;
  odp::platform::Session session_;
  odp::platform::RpcClient& rpc_;
};

TEST_F(LocalPlatformUpload, RetriesAServerErrorAndStoresTheBytes) {
  // A payload of 70003 bytes, with "end" at the tail, so a truncated store would show.
  const std::string file = local_file("a.bin", std::string(70000, 'x') + "end");
  script_object_faults("ds1/a.bin", {500});
  LogCapture logs;
  EXPECT_EQ(ih::upload_file(file, platform_.object_url("ds1/a.bin")), ih::UploadResult::uploaded);
  EXPECT_EQ(stored_object("ds1/a.bin"), read_file(file));
  // "attempt 1/5" shows the default of five attempts, and the one scripted 500 costs exactly one
  // retry.
  EXPECT_EQ(logs.count(warn, "Failed to upload " + file + " (status: 500), attempt 1/5"), 1u);
  EXPECT_EQ(logs.count(warn, "Attempt 1/5 failed for " + file + ". Retrying..."), 1u);
  EXPECT_TRUE(logs.contains(spdlog::level::debug, "Successfully uploaded " + file));
  expect_no_signature_logged(logs);
}

TEST_F(LocalPlatformUpload, GivesUpAfterTheLastFailedAttempt) {
  const std::string file = local_file("a.bin", "abc");
  script_object_faults("ds1/a.bin", {403, 403, 403});
  LogCapture logs;
  // Three attempts allowed and three 403 answers: three warnings, two retries because none follows
  // the last, then one error line.
  EXPECT_EQ(ih::upload_file(file, platform_.object_url("ds1/a.bin"), 3), ih::UploadResult::failed);
  EXPECT_EQ(logs.count(warn, "(status: 403)"), 3u);
  EXPECT_EQ(logs.count(warn, "Retrying..."), 2u);
  EXPECT_EQ(logs.count(err, "Failed to upload " + file + " after 3 attempts. Error: "), 1u);
  EXPECT_FALSE(platform_.read_object("ds1/a.bin"));
  expect_no_signature_logged(logs);
}

TEST_F(LocalPlatformUpload, OutcomesWithoutAStoredObject) {
  const std::string file = local_file("a.bin", "abc");
  const std::string url = platform_.object_url("ds1/a.bin");
  {
    // Neither success nor an error status: the attempts run out quietly.
    script_object_faults("ds1/a.bin", {304, 304});
    LogCapture logs;
    EXPECT_EQ(ih::upload_file(file, url, 2), ih::UploadResult::inconclusive);
    EXPECT_EQ(logs.count(warn, "(status: 304)"), 2u);
    EXPECT_EQ(logs.count(warn, "Retrying..."), 0u);
    EXPECT_TRUE(logs.messages(err).empty());
  }
  {
    // Any 2xx answer is a finished upload, not only 200.
    script_object_faults("ds1/a.bin", {204});
    LogCapture logs;
    // The scripted 204 is the answer, so this call reports success although nothing reaches the
    // store.
    EXPECT_EQ(ih::upload_file(file, url), ih::UploadResult::uploaded);
    EXPECT_TRUE(logs.messages(warn).empty());
  }
  {
    LogCapture logs;
    // A missing local file uses up all five attempts, with four retries logged between them.
    EXPECT_EQ(ih::upload_file(data_.file("missing.bin"), url), ih::UploadResult::failed);
    EXPECT_EQ(logs.count(warn, "Retrying..."), 4u);
    EXPECT_EQ(logs.count(err, "after 5 attempts"), 1u);
  }
  {
    LogCapture logs;
    // An empty URL fails at once with one error line and no attempt.
    EXPECT_EQ(ih::upload_file(file, ""), ih::UploadResult::failed);
    EXPECT_EQ(logs.count(err, "Missing presigned URL for " + file), 1u);
    EXPECT_EQ(ih::upload_file(file, url, 0), ih::UploadResult::inconclusive);
    EXPECT_EQ(logs.entries().size(), 1u);
  }
  // No call in this test stored an object, because even the success came from a scripted status.
  EXPECT_TRUE(platform_.uploads().empty());
}

TEST_F(LocalPlatformUpload, CompressedDatasetIsUploadedAndItsPlainAddressReturned) {
  const std::string archive = local_file("exports/set.zip", "PK-archive-bytes");
  // The project id with a space is sent percent-encoded as "proj%201", and the returned address is
  // the object URL.
  const std::string address = ih::upload_compressed_dataset(rpc_, archive, "", "", "proj 1");
  EXPECT_EQ(address, platform_.base_url() + "/objects/set.zip");
  EXPECT_EQ(stored_object("set.zip"), "PK-archive-bytes");
  const std::vector<Json> requests = platform_.requests();
  // Only the URL request is recorded here. The object PUT is checked through the store instead.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/v2/dataset/get_batch_pre_signed_upload_urls?projectId=proj%201");
  // Only the archive's file name is sent, and the empty bucket and account arguments go out as
  // empty strings.
  EXPECT_EQ(odp::dump_json(requests[0]["body"]),
            R"({"fileNames": ["set.zip"], "type": "compressed", "isPrivateBucket": false, )"
            R"("bucketAlias": "", "accountNumber": ""})");
}

TEST_F(LocalPlatformUpload, CompressedDatasetUploadThatNeverSucceedsRaises) {
  const std::string archive = local_file("set.zip", "PK");
  // Five 500 answers use up the default five attempts, so the call throws IoError.
  script_object_faults("set.zip", {500, 500, 500, 500, 500});
  EXPECT_THROW(ih::upload_compressed_dataset(rpc_, archive), odp::IoError);
  EXPECT_FALSE(platform_.read_object("set.zip"));
}

TEST_F(LocalPlatformUpload, CompressedDatasetWithoutAnAddressRaisesBeforeAnyUpload) {
  const std::string archive = local_file("set.zip", "PK");
  // A 503 on the URL request throws BackendRequestFailed before any PUT is made.
  platform_.set_faults(Json{{"POST /v2/dataset/get_batch_pre_signed_upload_urls", {503}}});
  EXPECT_THROW(ih::upload_compressed_dataset(rpc_, archive), ih::BackendRequestFailed);
  EXPECT_TRUE(platform_.uploads().empty());
}

TEST_F(LocalPlatformUpload, ImageDatasetFromScanToCompletion) {
  local_file("set/a.jpg", std::string(3000, 'a'));
  local_file("set/b.png", std::string(5000, 'b'));
  local_file("set/nested/c.jpg", std::string(100, 'c'));
  local_file("set/labels.json", R"({"images": []})");
  const std::string base = data_.file("set");

  // The scan separates the three images from labels.json. The images then fit in a single sample
  // partition.
  const ih::ScanResult scanned = ih::scan_dataset(base);
  const std::vector<Json> sample_partitions = ih::get_images_partitions(scanned.image_files);
  const Json annotation_partition = ih::get_annotations_partition(scanned.annotation_files);
  ASSERT_EQ(sample_partitions.size(), 1u);

  std::map<std::string, std::string> local_by_cloud;
  std::vector<std::string> cloud_paths;
  for (const std::string& file : scanned.image_files) {
    cloud_paths.push_back(ih::get_cloud_file_path("ds1", "v1.0", base, file, true));
    local_by_cloud[cloud_paths.back()] = file;
  }
  // The answer maps each cloud path to its pre-signed URL, and local_by_cloud maps each path back
  // to its file.
  const Json urls =
      ih::get_batch_pre_signed_upload_urls(cloud_paths, rpc_, "samples", "", "", "proj1");
  ASSERT_TRUE(urls.is_object());
  ASSERT_EQ(urls.size(), 3u);

  script_object_faults("ds1/v1.0/nested/c.jpg", {500});
  LogCapture logs;
  for (const auto& [cloud_path, url] : urls.items()) {
    EXPECT_EQ(ih::upload_file(local_by_cloud.at(cloud_path), url.get<std::string>()),
              ih::UploadResult::uploaded);
    EXPECT_EQ(stored_object(cloud_path), read_file(local_by_cloud.at(cloud_path)));
  }
  // Only the faulted c.jpg needed a retry.
  EXPECT_EQ(logs.count(warn, "Retrying..."), 1u);
  expect_no_signature_logged(logs);

  Json stats = Json::array();
  // Partition stats are the partitions without their file lists.
  for (const Json& partition : sample_partitions) {
    Json entry = partition;
    entry.erase("files");
    stats.push_back(entry);
  }
  ih::create_partition_stats(rpc_, stats, "ds1", "v1.0", "v1.0");
  Json completion_records = Json::array({annotation_partition});
  // The annotation partition is passed first, yet the expected completion body lists only the
  // sample partition with totalSample 3.
  for (const Json& partition : sample_partitions) completion_records.push_back(partition);
  ih::complete_dataset_items_upload(rpc_, "ds1", completion_records);

  const std::vector<Json> requests = platform_.requests();
  // Three requests: the URL batch, the partition creation and the completion.
  ASSERT_EQ(requests.size(), 3u);
  const Json expected_partitions = Json::parse(R"({"datasetId": "ds1",
      "sourceVersion": "v1.0", "targetVersion": "v1.0", "partitionStats": [
        {"partitionNum": 1, "sampleCount": 3, "diskSizeMB": 1, "type": "samples"}]})");
  const Json expected_completion = Json::parse(R"({"action": "data_import", "_id": "ds1",
      "sourceVersion": "", "targetVersion": "v1.0", "totalSample": 3, "partitionInfo": [
        {"partitionNum": 1, "sampleCount": 3, "diskSizeMB": 1, "type": "samples"}]})");
  EXPECT_EQ(requests[1]["path"], "/v2/dataset/create-partition");
  EXPECT_EQ(odp::dump_json(requests[1]["body"]), odp::dump_json(expected_partitions));
  EXPECT_EQ(requests[2]["path"], "/v2/dataset/complete_dataset_items_upload");
  EXPECT_EQ(odp::dump_json(requests[2]["body"]), odp::dump_json(expected_completion));

  // The registered partitions are what later renumbering builds on.
  Json items = Json::array({{{"partitionNum", 1}}, {{"partitionNum", 2}}});
  ih::update_partitions_numbers(rpc_, "ds1", items);
  EXPECT_EQ(items[0]["partitionNum"], 2);
  EXPECT_EQ(items[1]["partitionNum"], 3);
}

TEST_F(LocalPlatformUpload, BlankVideoItemsGetIdsFromThePlatform) {
  // Four blank items give four ids.
  const Json ids = ih::create_video_blank_dataset_items(2, rpc_, "ds1", "v1.0", 4, "proj1");
  ASSERT_TRUE(ids.is_array());
  EXPECT_EQ(ids.size(), 4u);
  // A count of -1 is refused by the platform, and the call raises BackendRequestFailed.
  EXPECT_THROW(ih::create_video_blank_dataset_items(2, rpc_, "ds1", "v1.0", -1, "proj1"),
               ih::BackendRequestFailed);
}

TEST_F(LocalPlatformUpload, PlatformRefusesUploadNamesThatLeaveTheStore) {
  // The call does not throw. The platform's refusal comes back as a string instead of an object of
  // URLs.
  const Json result = ih::get_batch_pre_signed_upload_urls({"ds1/../../etc/x"}, rpc_, "samples");
  EXPECT_TRUE(result.is_string()) << result;
}

}  // namespace
