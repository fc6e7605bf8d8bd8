#pragma once
// Runs of one augmentation chain without a platform action: the built-in
// sample chain or a chain file in the engine's shape, with the fixed Kafka
// settings of create_kafka_config(). Neither raises for an ordinary error:
// the outcome is in the log ("Error during pipeline execution: ...", "Error
// running pipeline with custom config: ...", or the interrupt line).

#include <optional>
#include <string>

#include "augment_runner/run_interrupt.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_runner {

// A new sample chain on every call: 15 images of a sample dataset, 2 to 6
// of the strategies blur, tone_adjust, affine_warp, chroma_jitter, flip, hsv.
Json create_sample_pipeline_config();

// COMPLETION_API_URL, or nothing when unset.
std::optional<std::string> create_completion_api_config();

// The sample chain, logged step by step (the chain, its parsed fields, the
// Kafka settings, the stages numbered from 0).
void initialize_and_run_pipeline(RunInterrupt* interrupt = nullptr);

// The chain in the JSON file at `config_file_path`, or the sample chain when
// no path (or an empty one) is given.
void run_with_custom_config(const std::optional<std::string>& config_file_path,
                            RunInterrupt* interrupt = nullptr);

}  // namespace orvane_data_processing::augment_runner
