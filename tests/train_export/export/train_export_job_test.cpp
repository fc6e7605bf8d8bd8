// The export job against an in-memory backend: action document handling,
// status updates and the choice of pipeline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "fake_backend.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "train_export/train_export.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
using ::testing::HasSubstr;
namespace te = odp::train_export;

namespace {

// The shape the job reads: action, serviceName, and jobParams holding dataset_id, dataset_version
// and input_formats. Tests erase or override fields of this document to reach failure paths.
Json action_document(const Json& input_formats) {
  return Json{
      {"action", "export"},
      {"serviceName", "data-processing"},
      {"jobParams",
       {{"dataset_id", "ds1"}, {"dataset_version", "v1.0"}, {"input_formats", input_formats}}}};
}

// What the annotation writer received.
struct WriterCall {
  std::vector<Json> results;
  std::string base_dataset_path;
  std::string input_format;
  std::string dataset_version;
  // Counts writer invocations; each call overwrites the other fields and keeps this running total.
  int calls = 0;
};

class TrainExportJobTest : public ::testing::Test {
 protected:
  // The session's rpc shares the fake with backend_, so the test can still inspect requests and
  // status updates after the job has taken the session.
  TrainExportJobTest() {
    backend_ = std::make_shared<odp::testing::FakeBackend>();
    session_.rpc = backend_;
  }

  // action_doc must be set before construction, because the constructor fetches the action details
  // and sends the acknowledgement.
  std::unique_ptr<te::TrainExport> make_job(const Json& action_doc) {
    backend_->action_doc = action_doc;
    return std::make_unique<te::TrainExport>(
        session_, "a1",
        [this](const std::vector<Json>& results, const std::string& base, const std::string& format,
               const std::string& version) {
          writer_ = {results, base, format, version, writer_.calls + 1};
        });
  }

  std::vector<std::string> updates_text() const {
    std::vector<std::string> texts;
    // dump_json gives exact text, so key order and spacing are compared as well as the values.
    for (const Json& update : backend_->status_updates()) texts.push_back(odp::dump_json(update));
    return texts;
  }

  std::shared_ptr<odp::testing::FakeBackend> backend_;
  odp::platform::Session session_;
  WriterCall writer_;
  odp::testing::LogCapture logs_;
};

TEST_F(TrainExportJobTest, AcknowledgesWithTheExportPath) {
  const auto job = make_job(action_document({"YOLO", "mscoco"}));
  // The local path is dataset_id-version-format, with only the first format used and lowercased;
  // input_format keeps that format's original case.
  EXPECT_EQ(job->local_path(), "ds1-v1.0-yolo");
  EXPECT_EQ(job->input_format(), "YOLO");
  // Construction alone sends exactly one update: the ACK, echoing the document with dataset_path
  // added under /usr/src/workspace.
  EXPECT_THAT(updates_text(),
              ::testing::ElementsAre(
                  R"({"_id": "a1", "action": "export", "serviceName": "data-processing", )"
                  R"("stepCode": "DCKR_ACK", "status": "ACK", "statusDescription": )"
                  R"("Action is acknowledged by data processing service", "jobParams": )"
                  R"({"dataset_id": "ds1", "dataset_version": "v1.0", "input_formats": )"
                  R"(["YOLO", "mscoco"], "dataset_path": "/usr/src/workspace/ds1-v1.0-yolo"}})"));
  // The addition stays in the action document's own job parameters.
  EXPECT_EQ(job->action_doc()["jobParams"]["dataset_path"], "/usr/src/workspace/ds1-v1.0-yolo");
}

TEST_F(TrainExportJobTest, ActionIdStaysOneSegmentOfTheDetailsPath) {
  backend_->action_doc = action_document({"yolo"});
  // The slashes and the question mark in the action id are percent-encoded, so the id cannot
  // change which endpoint is called, while the status _id keeps the raw id.
  const te::TrainExport job(session_, "a1/../../v2/x?y");
  EXPECT_EQ(backend_->requested_paths().front(),
            "/v1/project/action/a1%2F..%2F..%2Fv2%2Fx%3Fy/details");
  EXPECT_EQ(backend_->status_updates().front()["_id"], "a1/../../v2/x?y");
}

TEST_F(TrainExportJobTest, EmptyVersionStillRunsAndSucceeds) {
  // The fake has no items, so the count is 0 and the run pages nothing.
  const auto job = make_job(action_document({"YOLO"}));
  job->start_processing();
  const std::vector<Json> updates = backend_->status_updates();
  // The expected updates are ACK, processing started and success.
  ASSERT_EQ(updates.size(), 3u);
  // A page count of 0 sends no job parameters.
  EXPECT_EQ(odp::dump_json(updates[1]),
            R"({"_id": "a1", "action": "export", "serviceName": "data-processing", )"
            R"("stepCode": "DCKR_PROC", "status": "OK", "statusDescription": )"
            R"("Dataset preparation started"})");
  EXPECT_EQ(odp::dump_json(updates[2]),
            R"({"_id": "a1", "action": "export", "serviceName": "data-processing", )"
            R"("stepCode": "SUCCESS", "status": "SUCCESS", "statusDescription": )"
            R"("Dataset Preparation completed"})");
  // The writer is still called once even though no item was fetched.
  EXPECT_EQ(writer_.calls, 1);
  EXPECT_TRUE(writer_.results.empty());
  EXPECT_EQ(writer_.input_format, "YOLO");
  EXPECT_EQ(writer_.base_dataset_path, "ds1-v1.0-yolo");
}

TEST_F(TrainExportJobTest, VideoFormatsRunTheVideoPipelineInLowerCase) {
  // "Kinetics" is lowercased in both the export path and the inputType query value.
  const auto job = make_job(action_document({"Kinetics"}));
  backend_->items = Json::array({{{"_id", "v1"}}});  // handled by nothing: no annotationInfo
  // With no item exported the job fails before any annotation is written.
  EXPECT_THROW(job->start_processing(), odp::Error);
  EXPECT_EQ(job->local_path(), "ds1-v1.0-kinetics");
  const std::vector<std::string> paths = backend_->requested_paths();
  EXPECT_THAT(paths, ::testing::Contains(HasSubstr("/v2/dataset/video_item/page?")));
  EXPECT_THAT(paths, ::testing::Contains(HasSubstr("inputType=kinetics")));
  EXPECT_EQ(writer_.calls, 0);
  EXPECT_EQ(backend_->status_updates().back()["statusDescription"],
            "Dataset preparation failed: No items were exported");
  // The page count goes out as sample_count, beside the acknowledged path.
  const Json started = backend_->status_updates().at(1);
  // One item gives one page, and that page count is reported as sample_count.
  EXPECT_EQ(started["jobParams"]["sample_count"], 1);
  EXPECT_EQ(started["jobParams"]["dataset_path"], "/usr/src/workspace/ds1-v1.0-kinetics");
}

TEST_F(TrainExportJobTest, FailuresInsideThePipelineFailTheJob) {
  struct Case {
    const char* name;
    std::function<void(odp::testing::FakeBackend&)> arrange;
    bool writer_throws;
    const char* error_fragment;
  };
  const std::vector<Case> cases = {
      {"page that keeps failing", [](auto& backend) { backend.page_failures[0] = 100; }, false,
       "could not be fetched"},
      {"annotation writer error", [](auto& backend) { backend.items = Json::array(); }, true,
       "writer broke"},
      {"item count beyond any version",
       [](auto& backend) { backend.count = std::numeric_limits<std::int64_t>::max(); }, false,
       "9223372036854775807 items is beyond"},
      {"no item exported", [](auto&) {}, false, "No items were exported"},
  };
  for (const Case& c : cases) {
    // A fresh backend per case keeps one case's page failures and status updates out of the next
    // case.
    backend_ = std::make_shared<odp::testing::FakeBackend>();
    session_.rpc = backend_;
    // Every case starts from one item with no annotationInfo, which no handler exports, so the "no
    // item exported" case needs no further setup.
    backend_->items = Json::array({{{"_id", "i1"}}});
    c.arrange(*backend_);
    backend_->action_doc = action_document({"yolo"});
    te::TrainExport job(
        session_, "a1",
        [&](const std::vector<Json>&, const std::string&, const std::string&, const std::string&) {
          // Only the writer case throws here. Its items are emptied first, so the run reaches the
          // writer rather than failing on the unexported item.
          if (c.writer_throws) throw odp::ValueError("writer broke");
        });
    EXPECT_THROW(job.start_processing(), std::exception) << c.name;
    const Json last = backend_->status_updates().back();
    EXPECT_EQ(last["stepCode"], "FAILED") << c.name;
    EXPECT_THAT(last["statusDescription"].get<std::string>(),
                ::testing::StartsWith("Dataset preparation failed: "))
        << c.name;
    EXPECT_THAT(last["statusDescription"].get<std::string>(), HasSubstr(c.error_fragment))
        << c.name;
    // A failed update reports only the error text and carries no job parameters.
    EXPECT_FALSE(last.contains("jobParams")) << c.name;
  }
}

TEST_F(TrainExportJobTest, MissingServiceNameOnlyLogs) {
  Json doc = action_document({"yolo"});
  doc.erase("serviceName");
  const auto job = make_job(doc);
  job->start_processing();
  EXPECT_TRUE(backend_->status_updates().empty());
  // Without serviceName every status update fails. Each failure is logged instead of thrown, three
  // in all, so start_processing itself still returns normally.
  EXPECT_EQ(logs_.count(spdlog::level::err, "Exception in update_status: 'serviceName'"), 3u);
}

TEST_F(TrainExportJobTest, BadActionDocumentsFailConstructionSilently) {
  // Returns a copy of the standard document with the given jobParams keys overwritten.
  const auto with_params = [](const Json& changes) {
    Json doc = action_document({"yolo"});
    for (const auto& [key, value] : changes.items()) doc["jobParams"][key] = value;
    return doc;
  };
  Json no_job_params = action_document({"yolo"});
  no_job_params.erase("jobParams");
  const std::vector<std::pair<const char*, Json>> cases = {
      {"no formats", with_params({{"input_formats", Json::array()}})},
      {"format not text", with_params({{"input_formats", {7}}})},
      {"no job parameters", no_job_params},
      {"dataset id leaving the working folder", with_params({{"dataset_id", "../../etc/x"}})},
  };
  for (const auto& [name, doc] : cases) {
    backend_->action_doc = doc;
    // Each bad document makes the constructor throw odp::Error, and the check below shows this
    // happens before any ACK is sent.
    EXPECT_THROW(te::TrainExport(session_, "a1"), odp::Error) << name;
  }
  EXPECT_TRUE(backend_->status_updates().empty());
}

}  // namespace
