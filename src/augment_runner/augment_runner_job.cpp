/*
 * Builds the job from the action document, then runs each converted chain as its own streaming
 * pipeline in sequence, collecting one ChainOutcome per chain. run_chain never throws: parse,
 * build and run errors are recorded as the outcome's redacted failure text. After the chains, the
 * completion call names the id of the chain parsed last. start_processing then combines every
 * outcome and the completion result into one SUCCESS or FAILED status, throwing after a FAILED
 * one. The RunInterrupt, when present, is checked before each chain and after each run.
 */
#include "augment_runner/augment_runner_job.hpp"

#include <utility>

#include "augment_runner/chain_conversion.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "augment_stream/streaming_pipeline.hpp"
#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_runner {
namespace {

// The value under `key` of the document's record, `fallback` when absent;
// TypeError when present but not an object where one is needed.
Json object_or_empty(const Json& document, const char* key) {
  const Json* value = odp::find_key(document, key);
  // An absent key gives an empty object rather than null, so later lookups on jobParams and
  // actionDetails simply find nothing.
  if (value == nullptr) return Json::object();
  odp::require_type(value->is_object(), key, "a dict");
  return *value;
}

Json value_or(const Json& record, const char* key, Json fallback) {
  const Json* value = odp::find_key(record, key);
  return value != nullptr ? *value : std::move(fallback);
}

std::string loggable(const std::exception& error) {
  // Redaction runs before escaping, so URLs are matched in the raw message text.
  return odp::escape_unprintable(odp::redact_urls_in_text(error.what()));
}

// A chain that would drop every item or publish items without a version is
// refused before anything is built.
void refuse_unrunnable(const Json& chain, const Json& source_version, const Json& target_version) {
  const Json* id = odp::find_key(chain, "augmentationId");
  // Absent, non-text and empty ids are all refused, and the message shows the offending value's
  // repr.
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) {
    throw odp::ValueError("the augmentation id is not a non-empty text: " +
                          odp::to_repr(id != nullptr ? *id : Json()));
  }
  for (const Json* version : {&source_version, &target_version}) {
    // Only an empty text is refused; because the constructor defaults a missing version to "", a
    // job without source_version or target_version is refused at every chain, while a null or
    // numeric version passes.
    if (version->is_string() && version->get_ref<const std::string&>().empty()) {
      throw odp::ValueError("source_version and target_version must not be empty");
    }
  }
}

std::size_t completed_items(augment_stream::StreamingPipeline& pipeline) {
  std::size_t completed = 0;
  // Counts only items whose record has "Status" equal to "completed"; any other item is left out
  // of the count.
  for (const auto& item : pipeline.get_all_items_from_last_stage()) {
    const Json* status = odp::find_key(item.get_json_data(), "Status");
    if (status != nullptr && *status == "completed") ++completed;
  }
  return completed;
}

std::string describe(const std::vector<ChainOutcome>& outcomes) {
  std::string text;
  for (std::size_t index = 0; index < outcomes.size(); ++index) {
    const ChainOutcome& outcome = outcomes[index];
    if (!text.empty()) text += "; ";
    // Chains are numbered from 1 in list order; two chains give for example "chain 1: 3 of 5
    // published; chain 2: 0 of 2 published (interrupted by user)".
    text += "chain " + std::to_string(index + 1) + ": " + std::to_string(outcome.published) +
            " of " + std::to_string(outcome.target) + " published";
    if (!outcome.failure.empty()) text += " (" + outcome.failure + ")";
  }
  return text;
}

}  // namespace

AugmentJob::AugmentJob(const platform::Session& session, const std::string& action_record_id,
                       RunInterrupt* interrupt)
    : rpc_(session.rpc),
      action_(rpc_, action_record_id, platform::ActionKey::optional),
      interrupt_(interrupt) {
  const Json& document = action_.document();
  job_params_ = object_or_empty(document, "jobParams");
  const Json action_details = object_or_empty(document, "actionDetails");
  odp::log_info("Job parameters: %s", platform::masked_text(job_params_));
  // A missing _idDataset gives null; missing versions give "", which refuse_unrunnable later
  // rejects.
  dataset_id_ = value_or(action_details, "_idDataset", nullptr);
  source_dataset_version_ = value_or(job_params_, "source_version", "");
  target_dataset_version_ = value_or(job_params_, "target_version", "");
  // Conversion errors are raised from the constructor, before any status update is sent.
  formatted_augmentations_ =
      transform_augmentation_data(value_or(job_params_, "augmentation_dict", Json::object()));
  kafka_config_ = value_or(job_params_, "kafka_config", Json::object());
}

void AugmentJob::update_status(const std::string& step_code, const std::string& status,
                               const std::string& status_description) {
  action_.update_status(step_code, status, status_description);
}

ChainOutcome AugmentJob::run_chain(const Json& chain) {
  ChainOutcome outcome;
  // A missing or non-integer TotalNewImages gives a target of 0, which any run that ends without a
  // failure reaches.
  outcome.target = chain.value("TotalNewImages", Json(0)).is_number_integer()
                       ? chain["TotalNewImages"].get<std::int64_t>()
                       : 0;
  try {
    odp::log_info("Processing augmentation chain: %s",
                  odp::redact_urls_in_text(odp::dump_json(chain, {.indent = 2})));
    refuse_unrunnable(chain, source_dataset_version_, target_dataset_version_);
    // Declared before the pipeline, which refers to it until destroyed.
    augment_stream::DynamicPipelineConfig config = augment_stream::parse_dynamic_pipeline_config(
        chain, source_dataset_version_, target_dataset_version_);
    // Set before the build, so a chain whose pipeline cannot be built or run still supplies the id
    // for the completion call; a chain refused above leaves the previous id in place.
    last_augmentation_id_ = config.augmentation_id;
    outcome.augmentation_id = config.augmentation_id;
    odp::log_debug("Parsed pipeline config: %s", augment_stream::to_string(config));
    config.for_each_field([](std::string_view name, const auto& value) {
      odp::log_info("Pipeline Config Attribute - %s: %s", name, augment_stream::field_text(value));
    });
    auto pipeline =
        augment_stream::create_probability_based_augmentation_pipeline(config, kafka_config_);
    if (!pipeline) throw odp::Error("the augmentation pipeline could not be built");
    // Declared after the pipeline, so it is destroyed first and never outlives the pipeline it
    // watches.
    const RunInterrupt::Watch watch(interrupt_, *pipeline);
    pipeline->start();
    try {
      // A failure while draining is kept but does not skip the count below, so the outcome still
      // reports what was published.
      pipeline->wait_to_finish_processing_and_stop();
    } catch (const std::exception& error) {
      outcome.failure = loggable(error);
    }
    outcome.published = completed_items(*pipeline);
    // An interruption is always logged, but an earlier run error stays as the failure text.
    if (interrupt_ != nullptr && interrupt_->interrupted()) {
      odp::log_info("%s", kInterruptedLine);
      if (outcome.failure.empty()) outcome.failure = "interrupted by user";
    }
    if (!outcome.failure.empty()) {
      odp::log_error("Error processing augmentation chain: %s", outcome.failure);
    }
  } catch (const std::exception& error) {
    // Parse, refusal and build errors land here with published still 0.
    outcome.failure = loggable(error);
    odp::log_error("Error processing augmentation chain: %s", outcome.failure);
  }
  return outcome;
}

std::optional<std::string> AugmentJob::call_completion_api() {
  try {
    // Thrown into the catch below, so a job whose every chain was refused reports a completion
    // failure instead of calling with a null id.
    if (last_augmentation_id_.is_null()) throw odp::Error("no augmentation chain was parsed");
    const std::string path =
        "/v1/dataset_item/complete/" + odp::url_encode(odp::to_text(last_augmentation_id_));
    odp::log_debug("Calling completion API at %s", path);
    const Json response = rpc_->post(path, Json::object());
    const Json* success = odp::find_key(response, "success");
    // Any response without a truthy "success" counts as refused; the response is redacted before
    // it is logged and returned.
    if (success != nullptr && platform::is_truthy(*success)) {
      odp::log_info("Completion API called successfully");
      return std::nullopt;
    }
    odp::log_warning("Completion API call returned status %s", platform::redacted_text(response));
    return "the completion call was refused: " + platform::redacted_text(response);
  } catch (const std::exception& error) {
    odp::log_error("Error calling completion API: %s", loggable(error));
    return "the completion call failed: " + loggable(error);
  }
}

void AugmentJob::start_processing() {
  update_status("DCKR_PROC", "OK", "Dataset started augmentation");
  outcomes_.clear();
  for (const Json& chain : formatted_augmentations_) {
    // Once interrupted, the remaining chains are not run but each still gets an outcome, so
    // describe lists every chain, and the non-empty failure keeps the job from succeeding.
    if (interrupt_ != nullptr && interrupt_->interrupted()) {
      ChainOutcome skipped;
      skipped.failure = "not run: interrupted by user";
      outcomes_.push_back(std::move(skipped));
      continue;
    }
    outcomes_.push_back(run_chain(chain));
  }
  // Called even after failed or interrupted chains.
  const std::optional<std::string> completion_failure = call_completion_api();

  // No chains at all counts as failure, as does any chain short of its target.
  bool succeeded = !outcomes_.empty() && !completion_failure;
  for (const ChainOutcome& outcome : outcomes_) succeeded = succeeded && outcome.reached_target();
  if (succeeded) {
    update_status("SUCCESS", "SUCCESS", "Dataset Augmentation completed");
    return;
  }
  std::string reason = outcomes_.empty() ? "no augmentation chains" : describe(outcomes_);
  if (completion_failure) reason += "; " + *completion_failure;
  // The status is sent before the throw, so the action records the reason even though the caller
  // only sees an exception.
  update_status("FAILED", "FAILED", "Dataset augmentation failed: " + reason);
  throw odp::Error("Dataset augmentation failed: " + reason);
}

}  // namespace orvane_data_processing::augment_runner
