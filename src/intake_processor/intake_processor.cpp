/*
 * Runs one import action from start to end. The constructor fetches the action through JobAction,
 * reads the project id and job parameters, and acknowledges with DCKR_ACK. start_processing then
 * calls run(), which fetches the dataset, hands a local copy to the image or video client handler
 * chosen by input type, reports the batch count and runs that type's server pipeline to its end.
 * IntakeSteps supplies the outside calls, and with_defaults fills in the empty ones. An exception
 * caught after the acknowledgement goes through report_failure_and_rethrow, so the action is
 * marked FAILED before the exception leaves.
 */
#include "intake_processor/intake_processor.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "platform/server/builders.hpp"
#include "platform/server/dataset_files.hpp"

namespace odp = orvane_data_processing;
namespace server = odp::platform::server;
namespace client = odp::platform::client;

namespace orvane_data_processing::intake_processor {
namespace {

// A parameter as text: text as it is, a number in digits, null as "".
std::string text_of(const Json& value, const char* key) {
  // A number becomes its JSON text (5 gives "5"). Booleans, arrays and objects raise TypeError
  // naming the key.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  if (value.is_number()) return to_text(value);
  throw TypeError(std::string(key) + " must be a str");
}

// An absent key and a null value both give an empty string; any other non-text value raises as
// text_of does.
std::string optional_text(const Json& object, const char* key) {
  const Json* value = find_key(object, key);
  return value != nullptr ? text_of(*value, key) : std::string();
}

std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Linear search with an exact, case-sensitive match. input_type_ is already lower-cased, so a
// table key with capitals is never found.
const server::ServerPipelineBuilder* find_builder(const PipelineTable& table,
                                                  const std::string& input_type) {
  for (const auto& [key, builder] : table) {
    if (key == input_type) return &builder;
  }
  return nullptr;
}

std::string table_keys(const PipelineTable& table) {
  Json keys = Json::array();
  for (const auto& entry : table) keys.push_back(entry.first);
  return to_text(keys);
}

}  // namespace

PipelineTable default_processing_pipelines() {
  return {
      {"mscoco", &server::get_mscoco_server_processing_pipeline},
      {"imagenet", &server::get_imagenet_server_processing_pipeline},
      {"pascalvoc", &server::get_pascalvoc_server_processing_pipeline},
      {"labelbox", &server::get_labelbox_server_processing_pipeline},
      {"labelbox_classes", &server::get_labelbox_classes_server_processing_pipeline},
      {"yolo", &server::get_yolo_server_processing_pipeline},
      {"unlabeled", &server::get_unlabelled_server_processing_pipeline},
  };
}

PipelineTable default_video_processing_pipelines() {
  return {
      {"youtube_bb", &server::get_ytbb_track_import_server_processing_pipeline},
      {"mot", &server::get_mot_track_import_server_processing_pipeline},
      {"davis", &server::get_davis_mask_import_server_processing_pipeline},
      {"video_imagenet", &server::get_clip_class_import_server_processing_pipeline},
      {"kinetics", &server::get_kinetics_server_processing_pipeline},
      {"mscoco_video", &server::get_video_mscoco_server_processing_pipeline},
  };
}

// Called on an rvalue. Fills only the empty std::function members and moves the struct out, so a
// caller's own replacements are kept. The two pipeline tables are left as given.
IntakeSteps IntakeSteps::with_defaults() && {
  if (!download_labelbox_dataset) download_labelbox_dataset = &server::download_labelbox_dataset;
  if (!handle_source_url_dataset_download) {
    handle_source_url_dataset_download = [](const std::string& url) {
      return server::handle_source_url_dataset_download(url);
    };
  }
  if (!handle_client_processing_pipelines) {
    handle_client_processing_pipelines = &client::handle_client_processing_pipelines;
  }
  if (!handle_client_video_processing_pipelines) {
    handle_client_video_processing_pipelines = &client::handle_client_video_processing_pipelines;
  }
  if (!get_number_of_dataset_batches) {
    get_number_of_dataset_batches = [](platform::RpcClient& rpc, const std::string& dataset_id,
                                       const std::string& version) {
      return platform::get_number_of_dataset_batches(rpc, dataset_id, version);
    };
  }
  return std::move(*this);
}

// rpc_ and action_ are declared in this order, so both start from session.rpc. A failed fetch, or
// a document without `action`, raises before any status is sent.
IntakeProcessor::IntakeProcessor(const platform::Session& session,
                                 const std::string& action_record_id, IntakeSteps steps)
    : rpc_(session.rpc),
      action_(session.rpc, action_record_id),
      steps_(std::move(steps).with_defaults()) {
  const Json& doc = action_.document();
  // A missing _idProject, actionDetails or jobParams raises here, before the acknowledgement, so
  // no FAILED status goes out for it.
  project_id_ = text_of(require_key(doc, "_idProject"), "_idProject");
  const Json& action_details = require_key(doc, "actionDetails");
  const Json& job_params = require_key(doc, "jobParams");
  // Documents carry signed addresses: shown without their queries, and the
  // whole document only at debug level.
  log_debug("Action doc: %s", platform::redacted_text(doc));
  log_info("Action details: %s", platform::redacted_text(action_details));
  log_debug("Job params: %s", platform::redacted_text(job_params));
  account_number_ = optional_text(doc, "account_number");
  log_info("Account number: %s", account_number_);
  update_status("DCKR_ACK", "ACK", "Action is acknowledged by data processing microservice");
  try {
    // Job parameters are read only after the acknowledgement, so their errors are reported as
    // FAILED.
    read_job_params();
    log_info("Processing pipelines: %s", table_keys(steps_.processing_pipelines));
  } catch (const std::exception&) {
    report_failure_and_rethrow();
  }
}

void IntakeProcessor::read_job_params() {
  const Json& params = action_.job_params();
  dataset_id_ = text_of(require_key(params, "dataset_id"), "dataset_id");
  require_key(params, "source");
  source_url_ = text_of(require_key(params, "source_URL"), "source_URL");
  const Json& input_type = require_key(params, "input_type");
  require_type(input_type.is_string(), "input_type", "a str");
  // Lower-cased once here, so "MSCOCO" matches the "mscoco" table key and the "labelbox" substring
  // test in run().
  input_type_ = lower_case(input_type.get<std::string>());
  source_version_ = text_of(require_key(params, "source_version"), "source_version");
  target_version_ = text_of(require_key(params, "target_version"), "target_version");
  destination_bucket_alias_ = optional_text(params, "destination_bucket_alias");
  source_bucket_alias_ = optional_text(params, "source_bucket_alias");
}

void IntakeProcessor::update_status(const std::string& step_code, const std::string& status,
                                    const std::string& status_description,
                                    std::optional<std::int64_t> sample_count) {
  Json additions = Json::object();
  // A count of zero is treated like no count, so zero batches adds nothing to jobParams.
  if (sample_count && *sample_count != 0) additions["sample_count"] = *sample_count;
  action_.update_status(step_code, status, status_description, additions);
}

void IntakeProcessor::report_failure_and_rethrow() {
  // Captured before the inner try, so the exception that leaves is the original one and not a new
  // one built from its text.
  const std::exception_ptr failure = std::current_exception();
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    // URLs in the message are redacted both in the log and in the status description sent to the
    // backend.
    const std::string text = redact_urls_in_text(error.what());
    log_error("Error in start_processing: %s", text);
    update_status("FAILED", "FAILED", "Dataset processing failed: " + text);
  } catch (...) {
    update_status("FAILED", "FAILED", "Dataset processing failed: unknown error");
  }
  std::rethrow_exception(failure);
}

void IntakeProcessor::start_processing() {
  try {
    run();
  } catch (const std::exception&) {
    report_failure_and_rethrow();
  }
}

void IntakeProcessor::run() {
  std::string dataset_path;
  // Any type containing "labelbox" (labelbox and labelbox_classes) always takes the Labelbox
  // download, even with an empty source URL. Otherwise a non-empty source_URL is downloaded, and
  // an empty one leaves dataset_path empty.
  if (input_type_.find("labelbox") != std::string::npos) {
    dataset_path =
        steps_.download_labelbox_dataset(dataset_id_, *rpc_, target_version_, source_url_);
  } else if (!source_url_.empty()) {
    log_info("Downloading dataset from source to start client processing");
    dataset_path = steps_.handle_source_url_dataset_download(source_url_);
  }
  log_info("Dataset path: %s", dataset_path);
  const bool image_type = find_builder(steps_.processing_pipelines, input_type_) != nullptr;
  const bool video_type = find_builder(steps_.video_processing_pipelines, input_type_) != nullptr;
  log_debug("Debug - input_type: '%s'", input_type_);
  log_debug("Debug - input_type in processing_pipelines: %s", image_type);
  log_debug("Debug - input_type in video_processing_pipelines: %s", video_type);
  log_debug("Debug - dataset_path truthy: %s", !dataset_path.empty());
  log_debug("Debug - processing_pipelines keys: %s", table_keys(steps_.processing_pipelines));

  // The image table is checked first, so a type in both tables gets only the image handler. With
  // an empty dataset_path neither client handler runs and the job goes straight to the server
  // pipeline.
  if (image_type && !dataset_path.empty()) {
    log_info("Handling client processing pipelines for %s dataset", input_type_);
    steps_.handle_client_processing_pipelines(client::ClientProcessingArgs{
        rpc_, dataset_id_, source_version_, target_version_, input_type_, source_url_, dataset_path,
        destination_bucket_alias_, account_number_, false, nullptr, std::nullopt, project_id_});
  } else if (video_type && !dataset_path.empty()) {
    log_info("Handling client video processing pipelines for %s dataset", input_type_);
    steps_.handle_client_video_processing_pipelines(client::ClientVideoProcessingArgs{
        project_id_, rpc_, dataset_id_, source_version_, target_version_, input_type_, source_url_,
        dataset_path, destination_bucket_alias_, account_number_,
        // Nothing is passed for the rest: the handler works the partitions out.
        false, nullptr, std::nullopt, std::nullopt});
  }

  // The batch count is read only after any client handler has returned.
  const std::int64_t batches =
      steps_.get_number_of_dataset_batches(*rpc_, dataset_id_, target_version_);
  update_status("DCKR_PROC", "OK", "Dataset processing started", batches);
  server_processing_pipeline_ = get_server_processing_pipeline();
  log_info("Starting server processing pipeline");
  server_processing_pipeline_->start();
  log_info("Waiting for server processing pipeline to complete");
  // run() waits here for the pipeline to finish; only then are the raised batches counted.
  server_processing_pipeline_->wait_to_finish_processing_and_stop();
  // Stages built outside the common assembly report no lost items of their
  // own: the pipeline's count still refuses success over them.
  if (const std::size_t raised = server_processing_pipeline_->total_raised(); raised > 0) {
    // A single raised batch makes the run fail, and start_processing then reports FAILED instead
    // of SUCCESS.
    throw Error(std::to_string(raised) + " batches of dataset items failed in the pipeline");
  }
  update_status("SUCCESS", "SUCCESS", "Dataset processed successfully");
}

server::ServerPipeline IntakeProcessor::get_server_processing_pipeline() {
  const server::ServerPipelineBuilder* builder =
      find_builder(steps_.processing_pipelines, input_type_);
  // Same lookup order as in run(): the image table first, then the video table.
  if (builder == nullptr) builder = find_builder(steps_.video_processing_pipelines, input_type_);
  if (builder == nullptr) {
    const std::string message = "Unsupported input type: " + input_type_;
    log_error("%s", message);
    throw ValueError(message);
  }
  log_info("Processing %s dataset", input_type_);
  // The action's own record id is passed, taken from action_.
  return (*builder)(rpc_, dataset_id_, target_version_, action_.record_id(),
                    destination_bucket_alias_, account_number_, project_id_);
}

}  // namespace orvane_data_processing::intake_processor
