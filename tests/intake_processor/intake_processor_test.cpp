/*
 * Unit tests for IntakeProcessor, run with a scripted RPC and fake steps. When the processor asks
 * for the action, the scripted RPC answers with the current document_. Every step function and
 * pipeline builder is swapped for a fake that records its call in a shared Recorder. Status
 * updates are read back from the PUT calls to /v1/actions. The tests check the exact text and key
 * order of each status, which steps run for each input type, how failures after the
 * acknowledgement are reported and raised, and that a document lacking core keys throws before any
 * status is sent.
 */
#include "intake_processor/intake_processor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "support/log_capture.hpp"
#include "support/scripted_rpc.hpp"

namespace odp = orvane_data_processing;
namespace ip = odp::intake_processor;
namespace pf = odp::platform;
using odp::Json;
using odp::testing::backend_ok;
using odp::testing::ScriptedRpc;
using ::testing::ElementsAre;

namespace {

// Builds an action document. param_changes overrides jobParams key by key, and a null value
// removes the key.
Json action_document(const Json& param_changes = Json::object()) {
  Json params = {{"dataset_id", "ds1"},
                 {"source", "lu"},
                 {"source_URL", ""},
                 {"input_type", "unlabeled"},
                 {"source_version", ""},
                 {"target_version", "v1.0"},
                 {"destination_bucket_alias", "bucket"}};
  for (const auto& [key, value] : param_changes.items()) {
    if (value.is_null()) {
      params.erase(key);
    } else {
      params[key] = value;
    }
  }
  return Json{{"action", "data_import"}, {"serviceName", "data-processing"},
              {"_idProject", "p1"},      {"actionDetails", {{"note", "x"}}},
              {"account_number", "acc"}, {"jobParams", params}};
}

// What a fake builder saw, and a pipeline that runs one stage over one element.
struct Recorder {
  // Calls in the order the fakes ran, e.g. "builder unlabeled".
  std::vector<std::string> calls;
  // Arguments of the latest builder call only.
  std::vector<std::string> builder_args;
  // When set, the single stage throws ValueError for its batch.
  bool stage_raises = false;
};

// The builder records itself under name. It builds a pipeline whose one producer puts a single
// batch [1] on a queue, and whose one stage passes the batch through or throws.
pf::server::ServerPipelineBuilder fake_builder(std::shared_ptr<Recorder> recorder,
                                               std::string name) {
  return [recorder, name](std::shared_ptr<pf::RpcClient>, const std::string& dataset_id,
                          const std::string& target_version, const std::string& action_record_id,
                          const std::string& bucket, const std::string& account,
                          const std::string& project) {
    recorder->calls.push_back("builder " + name);
    recorder->builder_args = {dataset_id, target_version, action_record_id,
                              bucket,     account,        project};
    auto pipeline = std::make_unique<pf::Pipeline<Json>>();
    auto queue = pf::make_queue<Json>();
    // One batch only, so a raising stage yields "1 batches of dataset items failed".
    pipeline->add_producer([queue] { queue->put(Json::array({1})); });
    pipeline->add_stage(
        "Stage",
        [recorder](Json batch) -> std::optional<Json> {
          if (recorder->stage_raises) throw odp::ValueError("stage broke");
          return batch;
        },
        queue);
    return pipeline;
  };
}

class IntakeProcessorTest : public ::testing::Test {
 protected:
  // Each GET of the action answers with document_ as it is at call time, so tests can change
  // document_ after construction.
  IntakeProcessorTest() {
    session_.rpc = rpc_;
    rpc_->on("GET", "/v1/project/action/",
             [this](const odp::testing::RpcCall&) { return backend_ok(document_); });
  }

  ip::IntakeSteps steps() {
    ip::IntakeSteps steps;
    // Every entry of both builder tables is replaced by a fake named after its key, so the
    // recorded name shows which key was chosen.
    for (auto* table : {&steps.processing_pipelines, &steps.video_processing_pipelines}) {
      for (auto& [type, builder] : *table) builder = fake_builder(recorder_, type);
    }
    steps.download_labelbox_dataset = [this](const std::string&, pf::RpcClient&, const std::string&,
                                             const std::string&) {
      recorder_->calls.push_back("labelbox download");
      return std::string("labelbox-data");
    };
    steps.handle_source_url_dataset_download = [this](const std::string& url) {
      recorder_->calls.push_back("source download " + url);
      return std::string("source/set");
    };
    steps.handle_client_processing_pipelines = [this](const pf::client::ClientProcessingArgs& a) {
      recorder_->calls.push_back("image handler " + a.dataset_path);
    };
    steps.handle_client_video_processing_pipelines =
        [this](const pf::client::ClientVideoProcessingArgs& a) {
          recorder_->calls.push_back("video handler " + a.project_id + " " + a.dataset_id + " " +
                                     a.source_dataset_version + " " + a.target_dataset_version +
                                     " " + a.input_type + " " + a.source_URL + " " +
                                     a.dataset_path + " " + a.destination_bucket_alias + " " +
                                     a.account_number);
        };
    // Answers with batches_ at call time; the default of 5 shows up as sample_count.
    steps.get_number_of_dataset_batches = [this](pf::RpcClient&, const std::string&,
                                                 const std::string&) { return batches_; };
    return steps;
  }

  std::vector<Json> updates() const {
    std::vector<Json> payloads;
    // Status updates are the payloads of PUT calls to /v1/actions, in call order.
    for (const auto& call : rpc_->calls_to("PUT", "/v1/actions")) payloads.push_back(call.payload);
    return payloads;
  }
  std::vector<std::string> step_codes() const {
    std::vector<std::string> codes;
    for (const Json& update : updates()) codes.push_back(update["stepCode"]);
    return codes;
  }

  std::shared_ptr<ScriptedRpc> rpc_ = std::make_shared<ScriptedRpc>();
  pf::Session session_;
  Json document_ = action_document();
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::int64_t batches_ = 5;
  odp::testing::LogCapture logs_;
};

TEST_F(IntakeProcessorTest, ReportsStartWithTheBatchCountAndSuccessInKeyOrder) {
  ip::IntakeProcessor job(session_, "a1", steps());
  job.start_processing();
  const std::vector<Json> sent = updates();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(odp::dump_json(sent[0]),
            R"({"_id": "a1", "action": "data_import", "serviceName": "data-processing", )"
            R"("stepCode": "DCKR_ACK", "status": "ACK", "statusDescription": )"
            R"("Action is acknowledged by data processing microservice"})");
  EXPECT_EQ(
      odp::dump_json(sent[1]),
      R"({"_id": "a1", "action": "data_import", "serviceName": "data-processing", )"
      R"("stepCode": "DCKR_PROC", "status": "OK", "statusDescription": )"
      R"("Dataset processing started", "jobParams": {"dataset_id": "ds1", "source": "lu", )"
      R"("source_URL": "", "input_type": "unlabeled", "source_version": "", )"
      R"("target_version": "v1.0", "destination_bucket_alias": "bucket", "sample_count": 5}})");
  // The success update carries no jobParams.
  EXPECT_FALSE(sent[2].contains("jobParams"));
  EXPECT_EQ(sent[2]["statusDescription"], "Dataset processed successfully");
  // No local copy: no client step; the builder gets the job's values in order.
  EXPECT_THAT(recorder_->calls, ElementsAre("builder unlabeled"));
  EXPECT_EQ(recorder_->builder_args,
            (std::vector<std::string>{"ds1", "v1.0", "a1", "bucket", "acc", "p1"}));
  // The action document is logged at debug only, never at info.
  EXPECT_FALSE(logs_.contains(spdlog::level::info, "Action doc"));
  EXPECT_TRUE(logs_.contains(spdlog::level::debug, "Action doc"));
}

TEST_F(IntakeProcessorTest, TheInputTypePicksDownloadsHandlersAndBuilders) {
  struct Case {
    Json params;
    std::vector<std::string> calls;
  };
  // The type is matched without regard to case: "MSCOCO" picks the "mscoco" builder and "Labelbox"
  // picks "labelbox". Labelbox types download and run the image handler even without a source URL,
  // and mot with a URL goes to the video handler.
  const std::vector<Case> cases = {
      {{{"input_type", "MSCOCO"}}, {"builder mscoco"}},
      {{{"input_type", "mscoco_video"}}, {"builder mscoco_video"}},
      {{{"input_type", "Labelbox"}},
       {"labelbox download", "image handler labelbox-data", "builder labelbox"}},
      {{{"input_type", "labelbox_classes"}},
       {"labelbox download", "image handler labelbox-data", "builder labelbox_classes"}},
      {{{"input_type", "unlabeled"}, {"source_URL", "https://h/d.zip"}},
       {"source download https://h/d.zip", "image handler source/set", "builder unlabeled"}},
      {{{"input_type", "mot"}, {"source_URL", "https://h/m.zip"}, {"source_version", "v0"}},
       {"source download https://h/m.zip",
        "video handler p1 ds1 v0 v1.0 mot https://h/m.zip source/set bucket acc", "builder mot"}},
  };
  for (const Case& c : cases) {
    // The recorder is shared across cases, so it is cleared first.
    recorder_->calls.clear();
    document_ = action_document(c.params);
    ip::IntakeProcessor(session_, "a1", steps()).start_processing();
    EXPECT_EQ(recorder_->calls, c.calls) << c.params;
  }
}

TEST_F(IntakeProcessorTest, FailuresAfterTheAcknowledgementAreReportedAndRaised) {
  struct Case {
    const char* name;
    Json params;
    bool stage_raises;
    std::int64_t batches;
    std::vector<std::string> codes;
    const char* description;
  };
  const std::vector<Case> cases = {
      {"no target version",
       {{"target_version", nullptr}},
       false,
       0,
       {"DCKR_ACK", "FAILED"},
       "Dataset processing failed: 'target_version'"},
      {"input type not text",
       {{"input_type", 7}},
       false,
       0,
       {"DCKR_ACK", "FAILED"},
       "Dataset processing failed: input_type must be a str"},
      {"unknown type",
       {{"input_type", "unlabelled"}},
       false,
       0,
       {"DCKR_ACK", "DCKR_PROC", "FAILED"},
       "Dataset processing failed: Unsupported input type: unlabelled"},
      {"empty type",
       {{"input_type", ""}},
       false,
       0,
       {"DCKR_ACK", "DCKR_PROC", "FAILED"},
       "Dataset processing failed: Unsupported input type: "},
      {"a stage call raised",
       Json::object(),
       true,
       0,
       {"DCKR_ACK", "DCKR_PROC", "FAILED"},
       "Dataset processing failed: 1 batches of dataset items failed in the pipeline"},
  };
  for (const Case& c : cases) {
    // A fresh scripted RPC per case, so updates() sees only this case's PUTs. The action route has
    // to be registered again on it.
    rpc_ = std::make_shared<ScriptedRpc>();
    session_.rpc = rpc_;
    rpc_->on("GET", "/v1/project/action/",
             [this](const odp::testing::RpcCall&) { return backend_ok(document_); });
    document_ = action_document(c.params);
    recorder_->stage_raises = c.stage_raises;
    // Zero batches in every case, so any start that is sent carries no jobParams. A non-text or
    // missing type field fails before DCKR_PROC; an unknown or empty type fails after it.
    batches_ = c.batches;
    EXPECT_THROW(ip::IntakeProcessor(session_, "a1", steps()).start_processing(), odp::Error)
        << c.name;
    EXPECT_EQ(step_codes(), c.codes) << c.name;
    EXPECT_EQ(updates().back()["statusDescription"], c.description) << c.name;
    // A zero batch count sends no parameters with the start.
    if (c.codes.size() == 3) {
      EXPECT_FALSE(updates()[1].contains("jobParams")) << c.name;
    }
  }
}

TEST_F(IntakeProcessorTest, DocumentsMissingWhatTheJobNeedsFailSilently) {
  for (const char* key : {"_idProject", "actionDetails", "jobParams", "action"}) {
    document_ = action_document();
    document_.erase(key);
    // The constructor itself throws KeyError, before start_processing can be called.
    EXPECT_THROW(ip::IntakeProcessor(session_, "a1", steps()), odp::KeyError) << key;
  }
  // Across all four documents, no status was ever sent.
  EXPECT_TRUE(updates().empty());
}

}  // namespace
