/*
 * Runs one chain through the streaming engine outside a platform action. A chain, either the
 * built-in sample or a JSON file, is parsed into a DynamicPipelineConfig and paired with
 * create_kafka_config(). run_chain then builds the pipeline, registers it with the optional
 * RunInterrupt, starts it and blocks until it drains. Both public runners catch every
 * std::exception and log it with URLs redacted, so a caller learns the outcome only from the log.
 */
#include "augment_runner/runners.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "augment_runner/chain_conversion.hpp"
#include "augment_stream/pipeline_config.hpp"
#include "augment_stream/streaming_pipeline.hpp"
#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "platform/action_status.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_runner {
namespace {

constexpr const char* kSampleDatasetId = "6745ba3c1fd4e8a2b7c90d15";
constexpr const char* kCompletionApiSetting = "COMPLETION_API_URL";

// Pretty-prints with two-space indentation for the multi-line log entries below.
std::string indented(const Json& value) {
  return odp::dump_json(value, {.indent = 2});
}

// Builds, starts and waits for one chain's pipeline; true when it ran to its
// end, false when the user interrupted it.
bool run_chain(augment_stream::DynamicPipelineConfig& config, const Json& kafka_config,
               RunInterrupt* interrupt, bool list_stages) {
  auto pipeline =
      augment_stream::create_probability_based_augmentation_pipeline(config, kafka_config);
  // A null pipeline becomes an Error, so the caller's catch logs it like any other failure.
  if (!pipeline) throw odp::Error("the augmentation pipeline could not be built");
  if (list_stages) {
    odp::log_info("Pipeline created successfully!");
    odp::log_info("Pipeline stages:");
    // describe_stages(0) returns one text block numbered from 0. It is split on newlines so each
    // stage gets its own log entry.
    std::istringstream lines(pipeline->describe_stages(0));
    for (std::string line; std::getline(lines, line);) odp::log_info("%s", line);
  }
  odp::log_info("Starting pipeline execution...");
  // Registered before start(), so an interrupt that already happened stops the pipeline at once,
  // and one arriving during the wait still reaches it. The Watch unregisters when this function
  // returns, after the result below is computed.
  const RunInterrupt::Watch watch(interrupt, *pipeline);
  pipeline->start();
  pipeline->wait_to_finish_processing_and_stop();
  // Without a RunInterrupt the run counts as completed. Otherwise the flag decides, so an
  // interrupt raised just after the pipeline finished on its own still reports the run as
  // interrupted.
  return interrupt == nullptr || !interrupt->interrupted();
}

Json read_chain_file(const std::string& path) {
  std::ifstream in(path);
  // A path that cannot be opened raises FileNotFoundError, which run_with_custom_config catches
  // and logs.
  if (!in) throw odp::FileNotFoundError(path);
  std::ostringstream text;
  // The whole file is read into memory before parsing, and a parse failure propagates to the
  // caller's catch.
  text << in.rdbuf();
  return odp::parse_json(text.str());
}

}  // namespace

Json create_sample_pipeline_config() {
  // The dataset id is spliced into the raw JSON text, so kSampleDatasetId must hold no quote or
  // backslash for the text to stay valid JSON.
  return Json::parse(R"({
    "TotalNewImages": 15,
    "augmentationId": "aug_123",
    "dataset_id": ")" +
                     std::string(kSampleDatasetId) + R"(",
    "minAugmentationsPerImage": 2,
    "maxAugmentationsPerImage": 6,
    "augmentationPool": [
      {"blur": {"blur_limit": 7}},
      {"tone_adjust": {"brightness_limit": 0.2, "contrast_limit": 0.2}},
      {"affine_warp": {"shift_limit": 0.0625, "scale_limit": 0.1, "rotate_limit": 15}},
      {"chroma_jitter": {"brightness": 0.2, "contrast": 0.2, "saturation": 0.2, "hue": 0.1}},
      {"flip": {}},
      {"hsv": {"hue_shift_limit": 20, "sat_shift_limit": 30, "val_shift_limit": 20}}
    ]})");
}

std::optional<std::string> create_completion_api_config() {
  const char* value = std::getenv(kCompletionApiSetting);
  // An unset variable yields nullopt. A variable that is set is returned as it stands, even when
  // empty.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void initialize_and_run_pipeline(RunInterrupt* interrupt) {
  try {
    odp::log_info("=== Starting Probability-Based Augmentation Pipeline ===");
    const Json chain = create_sample_pipeline_config();
    odp::log_info("Created pipeline configuration: %s", indented(chain));
    augment_stream::DynamicPipelineConfig config =
        augment_stream::parse_dynamic_pipeline_config(chain);
    odp::log_info("Parsed pipeline config - Total images: %d", config.total_new_images);
    odp::log_info("Augmentation ID: %s", config.augmentation_id);
    odp::log_info("Dataset ID: %s", config.dataset_id);
    const Json kafka_config = create_kafka_config();
    odp::log_info("Kafka configuration: %s", indented(kafka_config));
    odp::log_info("Creating probability-based augmentation pipeline...");
    // list_stages is true only here, so only the sample run logs its stage list.
    if (run_chain(config, kafka_config, interrupt, true)) {
      odp::log_info("=== Pipeline execution completed successfully ===");
    } else {
      odp::log_info("%s", kInterruptedLine);
    }
  } catch (const std::exception& error) {
    // The message may embed broker or service URLs, so they are redacted before logging.
    odp::log_error("Error during pipeline execution: %s", odp::redact_urls_in_text(error.what()));
  }
}

void run_with_custom_config(const std::optional<std::string>& config_file_path,
                            RunInterrupt* interrupt) {
  try {
    Json chain;
    // An empty path counts as no path and falls back to the sample chain instead of trying to open
    // it.
    if (config_file_path && !config_file_path->empty()) {
      odp::log_info("Loading configuration from: %s", *config_file_path);
      chain = read_chain_file(*config_file_path);
    } else {
      odp::log_info("Using default sample configuration");
      chain = create_sample_pipeline_config();
    }
    augment_stream::DynamicPipelineConfig config =
        augment_stream::parse_dynamic_pipeline_config(chain);
    // Each call returns a new record, and unlike the sample run this one logs neither the Kafka
    // settings nor the chain.
    if (run_chain(config, create_kafka_config(), interrupt, false)) {
      odp::log_info("Pipeline execution completed successfully");
    } else {
      odp::log_info("%s", kInterruptedLine);
    }
  } catch (const std::exception& error) {
    odp::log_error("Error running pipeline with custom config: %s",
                   odp::redact_urls_in_text(error.what()));
  }
}

}  // namespace orvane_data_processing::augment_runner
