/*
 * Carries one labelling action from its action document to a finished dataset version. The
 * constructor pulls the project, dataset and model parameters out of the document as raw JSON, and
 * their kinds are checked only when later steps use them. create_model_deployment() must succeed
 * first, because start_processing() refuses to run without the deploy client it stores. Both steps
 * send a "FAILED" status through report_failure() before rethrowing. mark_dataset_as_labelled()
 * only logs and rethrows, so reporting its failure is left to start_processing().
 */
#include "auto_annotate/auto_annotate.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/settings.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::auto_annotate {
namespace {

// Upper bounds handed to whole_number_setting: ORVANE_LABEL_WORKERS must lie in 1..64 and
// ORVANE_READINESS_WAIT_SECONDS in 0..3600.
constexpr std::int64_t kMaxLabelWorkers = 64;
constexpr std::int64_t kMaxReadinessWaitSeconds = 3600;

// Checks that the value is a list and that each element is text, naming `what` in the error; an
// empty list yields an empty vector.
std::vector<std::string> require_text_list(const Json& value, const char* what) {
  require_type(value.is_array(), what, "a list");
  std::vector<std::string> texts;
  for (const Json& element : value) texts.push_back(require_text(element, what));
  return texts;
}

// Checked before action_ is built, because action_ is constructed from rpc_ in the initializer
// list. Members initialise in declaration order, so rpc_ must stay declared before action_.
std::shared_ptr<platform::RpcClient> require_rpc(const platform::Session& session) {
  if (!session.rpc) throw ValueError("the session has no backend client");
  return session.rpc;
}

}  // namespace

// Starts from the defaults held by a default-constructed LabellingSettings and overrides them from
// the environment. One wait value serves both readiness waits, so a setting of 60 means 60 seconds
// before the first attempt and 60 between attempts.
LabellingSettings LabellingSettings::from_environment() {
  LabellingSettings settings;
  settings.labelling.label_workers = static_cast<std::size_t>(platform::whole_number_setting(
      kLabelWorkersSetting, static_cast<std::int64_t>(settings.labelling.label_workers), 1,
      kMaxLabelWorkers));
  const std::chrono::seconds wait(platform::whole_number_setting(
      kReadinessWaitSetting, settings.readiness.initial_wait.count(), 0, kMaxReadinessWaitSeconds));
  settings.readiness.initial_wait = wait;
  settings.readiness.retry_wait = wait;
  settings.deploy = platform::sdk::DeployOptions::from_settings();
  return settings;
}

AutoAnnotate::AutoAnnotate(const platform::Session& session, const std::string& action_record_id,
                           LabellingSettings settings) try
    : session_(session),
      rpc_(require_rpc(session)),
      action_(rpc_, action_record_id),
      settings_(std::move(settings)) {
  const Json& document = action_.document();
  project_id_ = require_key(document, "_idProject");
  const Json& params = action_.job_params();
  dataset_id_ = require_key(params, "dataset_id");
  dataset_version_ = require_key(params, "version");
  project_type_ = require_key(params, "project_type");
  candidate_classes_ = require_key(params, "labels");
  checkpoint_type_ = require_key(params, "checkpointType");
  model_family_ = require_key(params, "model_family");
  model_key_ = require_key(params, "model_key");
  log_info("Initialized AutoAnnotate for action %s", action_record_id);
} catch (const std::exception& error) {
  // This is a constructor function try block, so after the handler logs, the language rethrows the
  // error and construction still fails.
  log_error("Error initializing AutoAnnotate: %s", redact_urls_in_text(error.what()));
}

void AutoAnnotate::update_status(const std::string& step_code, const std::string& status,
                                 const std::string& status_description,
                                 std::optional<std::int64_t> sample_count) {
  log_info("Updating status: %s - %s - %s", step_code, status, status_description);
  Json additions = Json::object();
  // A count of zero is treated like no count, so `sample_count` is left out and an empty additions
  // object is sent.
  if (sample_count && *sample_count != 0) additions["sample_count"] = *sample_count;
  action_.update_status(step_code, status, status_description, additions);
}

void AutoAnnotate::report_failure(const std::exception& error) {
  // The error text passes through redact_urls_in_text before it becomes the status description,
  // since it may carry addresses.
  update_status("FAILED", "FAILED",
                "Dataset labelling failed: " + redact_urls_in_text(error.what()));
}

std::shared_ptr<platform::sdk::IDeployClient> AutoAnnotate::create_model_deployment() {
  try {
    log_info("Creating model deployment...");
    const std::string& project_type = require_text(project_type_, "project_type");
    // Labelling nothing and calling it done would be worse than refusing.
    if (!is_known_project_type(project_type)) {
      throw ValueError("Unknown project type: " + project_type);
    }
    // Only the four fields filled below come from the action; the rest keep the defaults of
    // ModelDeploymentParameters.
    ModelDeploymentParameters parameters;
    parameters.checkpoint_type = require_text(checkpoint_type_, "checkpointType");
    parameters.suggested_classes = require_text_list(candidate_classes_, "labels");
    parameters.model_family = require_text(model_family_, "model_family");
    parameters.model_key = require_text(model_key_, "model_key");
    // Stored so that start_processing() can use it; if the call raises, deploy_client_ keeps its
    // earlier value.
    deploy_client_ = create_model_deployment_client(
        session_, project_type, require_text(project_id_, "_idProject"), parameters,
        settings_.readiness, settings_.deploy);
    return deploy_client_;
  } catch (const std::exception& error) {
    log_error("Error creating model deployment: %s", redact_urls_in_text(error.what()));
    report_failure(error);
    throw;
  }
}

void AutoAnnotate::start_processing() {
  try {
    const std::string& dataset_id = require_text(dataset_id_, "dataset_id");
    const std::string& dataset_version = require_text(dataset_version_, "version");
    // The batch count becomes the sample count of the "started" status, so a version with zero
    // batches sends no count.
    const std::int64_t page_count =
        platform::get_number_of_dataset_batches(*rpc_, dataset_id, dataset_version);
    update_status("DCKR_PROC", "OK", "Dataset labelling started", page_count);
    log_info("Starting dataset labeling pipeline...");
    // This check runs after the "started" status has gone out, so a run without a deployment
    // reports started and then FAILED.
    if (!deploy_client_) {
      throw Error("no deploy client: create_model_deployment() has not succeeded");
    }
    LabellingOptions options = settings_.labelling;
    // A fresh tally for each run is shared with the pipeline's stages, so counts from an earlier
    // run are never added in.
    options.tally = std::make_shared<BatchTally>();
    pipeline_ =
        get_dataset_labelling_pipeline(session_, dataset_id, dataset_version, deploy_client_,
                                       require_text(project_type_, "project_type"), options);
    pipeline_->start();
    pipeline_->wait_to_finish_processing_and_stop();
    // Batches already written stay; the version is only marked labelled
    // when every batch was.
    const std::size_t failed = pipeline_->total_raised() + options.tally->unwritten;
    // For example, 2 label batches that raised plus 1 unwritten batch out of 50 taken gives "3 of
    // 50 batches could not be labelled", and the version is not marked.
    if (failed > 0) {
      throw Error(fmt::format("{} of {} batches could not be labelled", failed,
                              options.tally->batches.load()));
    }
    mark_dataset_as_labelled();
    update_status("SUCCESS", "SUCCESS", "Dataset Labelling completed");
    log_info("Dataset labeling completed successfully");
  } catch (const std::exception& error) {
    log_error("%s", "Error in start_processing: " + redact_urls_in_text(error.what()));
    report_failure(error);
    throw;
  }
}

void AutoAnnotate::mark_dataset_as_labelled() {
  try {
    // Each id is turned into text and URL-encoded before it is joined into the path.
    const std::string path = "/v2/dataset/annotation/complete-labeling/" +
                             url_encode(to_text(dataset_id_)) + "/" +
                             url_encode(to_text(dataset_version_));
    const Json response = rpc_->put(path);
    log_info("Dataset %s marked as labelled, response: %s", to_text(dataset_id_),
             to_text(response));
    const Json* success = find_key(response, "success");
    // A missing `success` key fails just as a false one does; the backend's `message`, when
    // present, goes into the error.
    if (success == nullptr || !platform::is_truthy(*success)) {
      const Json* message = find_key(response, "message");
      throw Error("the backend did not mark the dataset as labelled: " +
                  (message != nullptr ? to_text(*message) : std::string("no message")));
    }
  } catch (const std::exception& error) {
    log_error("Error marking dataset as labelled: %s", redact_urls_in_text(error.what()));
    throw;
  }
}

}  // namespace orvane_data_processing::auto_annotate
