// The import road through the job runner, against the local platform:
// register-dataset, then import, as a user runs them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/json_writer.hpp"
#include "core/paths.hpp"
#include "platform/local_platform/import_routes.hpp"
#include "support/import_road.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_archives.hpp"
#include "support/test_media.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;
using odp::Json;
using odp::testing::ArchiveFormat;
using odp::testing::ArchiveMember;
using odp::testing::LocalPlatformFixture;
using odp::testing::ProcessResult;
using odp::testing::TempDir;
using ::testing::HasSubstr;

namespace {

// Fixture with one local platform, one temp dir and the id of the dataset made last. Each TEST_F
// gets a fresh fixture. Within one test, though, the platform's status updates and requests pile
// up across every run.
class ImportEndToEnd : public ::testing::Test {
 protected:
  // Routes the import road needs are added before any run; run_job and url_dataset both rely on
  // them.
  ImportEndToEnd() { odp::testing::add_import_road_routes(platform_); }

  // Debug logging on, so every line a run can write is checked for secrets.
  ProcessResult run_job(std::vector<std::string> arguments,
                        std::vector<std::pair<std::string, std::string>> settings = {}) {
    // Appended to whatever the caller passes, so every run logs at debug, register-dataset
    // included.
    settings.emplace_back("SPDLOG_LEVEL", "debug");
    ProcessResult result = odp::testing::run_import_job(
        ODP_JOB_APP, std::move(arguments), platform_, dir_.file("tmp"), std::move(settings));
    // Only standard error is searched. EXPECT rather than ASSERT, so a leak is reported but the
    // result still reaches the caller's own checks.
    EXPECT_EQ(result.err.find("X-Signature"), std::string::npos) << result.err;
    return result;
  }

  ProcessResult run_import(const std::string& action_id,
                           std::vector<std::pair<std::string, std::string>> settings = {}) {
    // Every import run in a test shares this one work folder under dir_. This is why a successful
    // test can check afterwards that the folder is empty.
    return run_job({"import", "--action-id", action_id, "--work-dir", dir_.file("work")},
                   std::move(settings));
  }

  // A dataset whose import action fetches `source_url`.
  std::string url_dataset(const std::string& source_url,
                          const std::string& input_type = "unlabeled") {
    // Creates the dataset straight over the session's RPC, without register-dataset. Its source is
    // "url", so the import job downloads source_url instead of reading uploaded objects.
    const Json answer = platform_.session().rpc->post("/v2/dataset/create/new?projectId=p1",
                                                      Json{{"name", "remote"},
                                                           {"_idProject", "p1"},
                                                           {"accountNumber", "acc"},
                                                           {"datasetType", "detection"},
                                                           {"source", "url"},
                                                           {"isCompressedFileProvided", false},
                                                           {"sourceUrl", source_url},
                                                           {"inputType", input_type},
                                                           {"newDatasetVersion", "v1.0"}});
    // Kept so items() reads this dataset's file. A later url_dataset call replaces it, so items()
    // follows the newest dataset.
    dataset_id_ = answer["data"]["_id"];
    // The create answer gives only the dataset id; the import action id is read from the dataset
    // record the platform built.
    return platform_.session().rpc->get("/v2/dataset/" + dataset_id_)["data"]["importActionId"];
  }

  // Each recorded update becomes "stepCode statusDescription", e.g. "SUCCESS Dataset processed
  // successfully". They come in the order the platform received them, across all runs of the test.
  std::vector<std::string> status_lines() const {
    std::vector<std::string> lines;
    for (const Json& update : platform_.status_updates()) {
      lines.push_back(update["stepCode"].get<std::string>() + " " +
                      update["statusDescription"].get<std::string>());
    }
    return lines;
  }

  Json items() const {
    const std::string path =
        odp::path_join({platform_.root(), "datasets", dataset_id_, "v1.0", "items.json"});
    // A missing items file reads as an empty array, so a failed import counts as zero items, not
    // an error.
    return fs::exists(path) ? odp::read_json_file(path) : Json::array();
  }

  // rfind at position 0 is a prefix test on the full path, query included. So
  // "/v2/dataset/create/new" matches "/v2/dataset/create/new?projectId=p1".
  Json requests_to(const std::string& prefix) const {
    Json found = Json::array();
    for (const Json& request : platform_.requests()) {
      if (request["path"].get<std::string>().rfind(prefix, 0) == 0) found.push_back(request);
    }
    return found;
  }

  LocalPlatformFixture platform_;
  TempDir dir_;
  std::string dataset_id_;
};

TEST_F(ImportEndToEnd, RegisterThenImportAnUnlabelledFolder) {
  const std::string folder = dir_.file("user/photos");
  const std::string jpeg = odp::testing::make_test_jpeg(40, 30);
  odp::testing::write_file(folder + "/a.jpg", jpeg);
  odp::testing::write_file(folder + "/b.png", odp::testing::make_test_png(7, 9));
  odp::testing::write_file(folder + "/sub/c.jpg", odp::testing::make_test_jpeg(20, 10, 3));
  // Not an image, so it must be left out of the sample count of three and out of the stored items.
  odp::testing::write_file(folder + "/notes.txt", "not an image");

  const ProcessResult registered =
      run_job({"register-dataset", "--name", "photos", "--project-id", "p1", "--account-number",
               "acc", "--input-type", "unlabeled", "--path", folder});
  ASSERT_EQ(registered.exit_code, 0) << registered.err;
  // register-dataset prints "dataset_id=<id>\naction_id=<id>\n". The values are cut out by these
  // fixed prefix lengths.
  const std::size_t split = registered.out.find('\n');
  ASSERT_EQ(registered.out.rfind("dataset_id=", 0), 0u) << registered.out;
  // 11 is the length of "dataset_id="; the id runs up to the first newline.
  dataset_id_ = registered.out.substr(11, split - 11);
  ASSERT_EQ(registered.out.substr(split + 1, 10), "action_id=") << registered.out;
  // Starts right after "action_id=" (split + 11) and drops the final newline, hence size - split -
  // 12. E.g. "dataset_id=d\naction_id=x\n": size 25 and split 12, so the value starts at 23 with
  // length 1, giving "x".
  const std::string action_id =
      registered.out.substr(split + 11, registered.out.size() - split - 12);

  const Json creates = requests_to("/v2/dataset/create/new");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0]["path"], "/v2/dataset/create/new?projectId=p1");
  // Compared as dumped text, so key order matters as well as values. sampleCount is 3 because
  // notes.txt is left out.
  EXPECT_EQ(
      odp::dump_json(creates[0]["body"]),
      R"({"name": "photos", "datasetDescription": "", "_idProject": "p1", "_idUser": "", )"
      R"("accountNumber": "acc", "type": "detection", "isUnlabeled": true, "isCreateNew": true, )"
      R"("datasetType": "detection", "source": "lu", "isCompressedFileProvided": false, )"
      R"("sourceUrl": "", "urlType": "", "inputType": "unlabeled", "datasetSize": 1, )"
      R"("newDatasetVersion": "v1.0", "partitionsInfo": {"totalSizeMB": 1, "partitionStats": )"
      R"([{"partitionNum": 1, "sampleCount": 3, "diskSizeMB": 1, "type": "samples"}]}, )"
      R"("computeAlias": "", "targetCloudStorage": "", "bucketAlias": "", )"
      R"("bucketAliasServiceProvider": "auto", "sourceCredentialAlias": ""})");
  // Images are uploaded as "<dataset id>/<path inside the folder>", which keeps the sub folder.
  EXPECT_EQ(platform_.read_object(dataset_id_ + "/a.jpg"), jpeg);
  EXPECT_TRUE(platform_.read_object(dataset_id_ + "/sub/c.jpg").has_value());

  const ProcessResult imported = run_import(action_id);
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const std::vector<Json> updates = platform_.status_updates();
  // Exactly three updates: acknowledge, start and success, with nothing in between.
  ASSERT_EQ(updates.size(), 3u);
  const std::string head = R"({"_id": ")" + action_id +
                           R"(", "action": "data_import", "serviceName": "data-processing", )";
  EXPECT_EQ(odp::dump_json(updates[0]),
            head + R"("stepCode": "DCKR_ACK", "status": "ACK", "statusDescription": )"
                   R"("Action is acknowledged by data processing microservice"})");
  // sample_count is 1 while three items end up stored. It follows the batch count, not the number
  // of files.
  EXPECT_EQ(odp::dump_json(updates[1]),
            head +
                R"("stepCode": "DCKR_PROC", "status": "OK", "statusDescription": )"
                R"("Dataset processing started", "jobParams": {"dataset_id": ")" +
                dataset_id_ +
                R"(", "source": "lu", "source_URL": "", "input_type": "unlabeled", )"
                R"("source_version": "", "target_version": "v1.0", "sample_count": 1}})");
  EXPECT_EQ(odp::dump_json(updates[2]),
            head + R"("stepCode": "SUCCESS", "status": "SUCCESS", "statusDescription": )"
                   R"("Dataset processed successfully"})");

  const Json stored = items();
  ASSERT_EQ(stored.size(), 3u);
  for (const Json& item : stored) {
    const std::string name = item["filename"];
    // Expected size picked by file name. Any other name is sub/c.jpg at 20x10; the third argument
    // of make_test_jpeg does not enter into it.
    const std::pair<int, int> size = name == "a.jpg"   ? std::pair{40, 30}
                                     : name == "b.png" ? std::pair{7, 9}
                                                       : std::pair{20, 10};
    EXPECT_EQ(item["width"], size.first) << name;
    EXPECT_EQ(item["height"], size.second) << name;
    EXPECT_EQ(item["category"], "") << name;
    EXPECT_EQ(odp::dump_json(item["versionInfo"]),
              R"([{"version": "v1.0", "itemSetType": "unassigned", "annotation": []}])")
        << name;
  }
  // One partition report for partition 1: all three items processed, none incomplete, skipped or
  // errored.
  const Json reports = requests_to("/v2/dataset/partition/status");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(odp::dump_json(reports[0]["body"]),
            R"({"datasetId": ")" + dataset_id_ + R"(", "version": "v1.0", "actionRecordId": ")" +
                action_id +
                R"(", "annotationType": "detection", "partitions": [{"partitionNum": 1, )"
                R"("processed": 3, "incomplete": 0, "skipped": 0, "errored": 0}]})");
  // The job's folder went away with its success; the user's folder is as it was.
  EXPECT_TRUE(fs::is_empty(dir_.file("work")));
  EXPECT_TRUE(fs::is_empty(dir_.file("tmp")));
  // No annotations archive may be left in the user's folder.
  EXPECT_FALSE(fs::exists(folder + "/annotations.zip"));
}

// One item of partition 1, registered as the client road does.
std::string one_item_dataset(LocalPlatformFixture& platform, std::string& dataset_id,
                             const Json& params) {
  // Builds the dataset by hand: create it, upload one object and list it in partition 1. Then the
  // action record is written, so import runs without register-dataset.
  auto rpc = platform.session().rpc;
  dataset_id = rpc->post(
      "/v2/dataset/create/new?projectId=p1",
      Json{{"name", "d"},
           {"_idProject", "p1"},
           {"source", "lu"},
           {"inputType", "unlabeled"},
           {"newDatasetVersion", "v1.0"},
           {"partitionsInfo",
            {{"partitionStats", {{{"partitionNum", 1}, {"type", "samples"}}}}}}})["data"]["_id"];
  platform.put_object(dataset_id + "/a.jpg", odp::testing::make_test_jpeg(8, 8));
  rpc->post("/v2/dataset/partition/files",
            Json{{"datasetId", dataset_id},
                 {"version", "v1.0"},
                 {"partitionNumber", 1},
                 {"items", {{{"filename", "a.jpg"}, {"cloudPath", dataset_id + "/a.jpg"}}}}});
  // Default job parameters. params overrides them key by key, and a null value removes the key,
  // e.g. {"target_version": null} drops target_version.
  Json job_params = {{"dataset_id", dataset_id}, {"source", "lu"},
                     {"source_URL", ""},         {"input_type", "unlabeled"},
                     {"source_version", ""},     {"target_version", "v1.0"}};
  for (const auto& [key, value] : params.items()) {
    if (value.is_null()) {
      job_params.erase(key);
    } else {
      job_params[key] = value;
    }
  }
  platform.write_action("imp", Json{{"action", "data_import"},
                                    {"serviceName", "data-processing"},
                                    {"_idProject", "p1"},
                                    {"actionDetails", Json::object()},
                                    {"jobParams", job_params}});
  // The action id is fixed, so the action record is written under "imp" every time; each case here
  // uses its own platform.
  return "imp";
}

TEST_F(ImportEndToEnd, FailuresEndFailedWithTheirReason) {
  struct Case {
    const char* name;
    Json params;
    // Keyed "METHOD path" and handed to set_faults. Three 500s for the items update are what make
    // that case end failed.
    Json faults;
    // When true, the items page route is replaced by one whose listing holds a null entry.
    bool broken_page;
    // Expected statuses as "stepCode statusDescription", in order. A missing target version fails
    // before any DCKR_PROC is sent.
    std::vector<std::string> statuses;
  };
  const std::vector<Case> cases = {
      {"unsupported type",
       {{"input_type", "x"}},
       Json::object(),
       false,
       {"DCKR_ACK Action is acknowledged by data processing microservice",
        "DCKR_PROC Dataset processing started",
        "FAILED Dataset processing failed: Unsupported input type: x"}},
      {"no target version",
       {{"target_version", nullptr}},
       Json::object(),
       false,
       {"DCKR_ACK Action is acknowledged by data processing microservice",
        "FAILED Dataset processing failed: 'target_version'"}},
      {"an update failing for good",
       Json::object(),
       {{"PUT /v2/dataset/update-dataset-items/", {500, 500, 500}}},
       false,
       {"DCKR_ACK Action is acknowledged by data processing microservice",
        "DCKR_PROC Dataset processing started",
        "FAILED Dataset processing failed: 1 dataset items were not processed (partition 1: 1)"}},
      {"a stage raising for one batch",
       Json::object(),
       Json::object(),
       true,
       {"DCKR_ACK Action is acknowledged by data processing microservice",
        "DCKR_PROC Dataset processing started",
        "FAILED Dataset processing failed: 2 dataset items were not processed (partition 1: 2)"}},
  };
  for (const Case& c : cases) {
    // A platform of its own per case, not the fixture's, so earlier cases' statuses don't mix in.
    LocalPlatformFixture platform;
    if (c.broken_page) {
      // Ten good items, then a batch with an item that is no record.
      platform.server().add_route(
          "GET", "/v2/dataset/partition/items",
          [](const odp::platform::RouteRequest& request, const std::string&) {
            Json items = Json::array();
            // Only page 0 has items; any other page number gets an empty list.
            if (request.query.at("pageNumber") == "0") {
              for (int n = 0; n < 10; ++n) {
                items.push_back(Json{{"_id", "i" + std::to_string(n)}, {"partitionNum", 1}});
              }
              items.push_back(Json{{"_id", "i10"}, {"partitionNum", 1}});
              // The twelfth entry is null rather than a record, and totalCount 12 counts it. The
              // expected failure reports two unprocessed items, which match i10 and the null.
              items.push_back(nullptr);
            }
            const Json body = {{"success", true},
                               {"data", {{"items", items}, {"totalCount", 12}}},
                               {"message", ""}};
            return odp::platform::RouteResponse{200, odp::dump_json(body)};
          });
    }
    odp::platform::add_import_routes(platform.server());
    std::string dataset_id;
    const std::string action = one_item_dataset(platform, dataset_id, c.params);
    // Faults are set after the setup, so the requests one_item_dataset makes are not affected.
    platform.set_faults(c.faults);
    // Runs the binary directly, not through run_job: the backend URL comes on the command line,
    // with no debug level and no secret check.
    std::vector<std::string> arguments = {ODP_JOB_APP,     "import",           "--action-id",
                                          action,          "--work-dir",       dir_.file("work"),
                                          "--backend-url", platform.base_url()};
    const ProcessResult run =
        odp::testing::run_process(arguments, {{"ORVANE_IMPORT_RETRY_PAUSE_MS", "0"}});
    EXPECT_EQ(run.exit_code, 1) << c.name << "\n" << run.err;
    std::vector<std::string> lines;
    for (const Json& update : platform.status_updates()) {
      lines.push_back(update["stepCode"].get<std::string>() + " " +
                      update["statusDescription"].get<std::string>());
    }
    EXPECT_EQ(lines, c.statuses) << c.name;
    // A failed job's folder is kept, and said where.
    EXPECT_THAT(run.err, HasSubstr("Job folder kept for inspection")) << c.name;
  }
}

TEST_F(ImportEndToEnd, SourceUrlsAreFetchedSafelyOrRefusedUnread) {
  const std::vector<ArchiveMember> members = {
      {"set/a.jpg", odp::testing::make_test_jpeg(12, 6)},
      {"set/b/c.png", odp::testing::make_test_png(5, 4)},
      {"../x", "outside"},
      ArchiveMember::symlink("set/link.jpg", "/etc/passwd"),
  };
  // Writes the archive in a scratch dir that is removed when the lambda returns, and hands back
  // the archive's bytes.
  const auto archive = [&](ArchiveFormat format) {
    TempDir scratch;
    odp::testing::write_test_archive(scratch.file("a"), format, members);
    return odp::testing::read_file(scratch.file("a"));
  };
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::pair<std::string, std::string>> settings;
    int exit_code;
    std::size_t items;
  };
  // put_object's result serves as the source URL. The two successful cases show the job accepts it
  // for download.
  const std::vector<Case> cases = {
      {"zip with hostile members",
       platform_.put_object("in/set.zip", archive(ArchiveFormat::zip)),
       {},
       0,
       2},
      {"the same as .tar.gz",
       platform_.put_object("in/set.tar.gz", archive(ArchiveFormat::tar_gz)),
       {},
       0,
       2},
      {"file URL", "file:///etc/passwd", {}, 1, 0},
      {"body over the cap",
       platform_.put_object("in/big.zip", std::string(2 * 1048576, 'x')),
       {{"ORVANE_SOURCE_MAX_MB", "1"}},
       1,
       0},
  };
  for (const Case& c : cases) {
    // Each case makes a new dataset on the fixture's platform, so items() moves to it while the
    // status lines keep piling up.
    const std::string action = url_dataset(c.url);
    // Counted before the run, so the check below proves this run added at least one status.
    const std::size_t updates_before = platform_.status_updates().size();
    const ProcessResult run = run_import(action, c.settings);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << "\n" << run.err;
    EXPECT_EQ(items().size(), c.items) << c.name;
    const std::vector<std::string> lines = status_lines();
    ASSERT_GT(lines.size(), updates_before) << c.name;
    // "FAILED " with its space is seven characters, the same width as "SUCCESS".
    EXPECT_EQ(lines.back().substr(0, 7), c.exit_code == 0 ? "SUCCESS" : "FAILED ") << c.name;
    // Nothing of the archive outside the job's folder.
    EXPECT_FALSE(fs::exists(dir_.file("x"))) << c.name;
    EXPECT_FALSE(fs::exists(dir_.file("work/x"))) << c.name;
  }
  // Checked once after the loop, over the statuses of every case, since each refusal is only one
  // line among many.
  const std::vector<std::string> lines = status_lines();
  EXPECT_THAT(lines, ::testing::Contains(
                         "FAILED Dataset processing failed: only http and https sources can be "
                         "downloaded: file:///etc/passwd"));
  EXPECT_THAT(lines, ::testing::Contains(HasSubstr("is larger than 1048576 bytes")));
}

}  // namespace
