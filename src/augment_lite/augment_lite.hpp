#pragma once
// The reduced streaming augmentation engine: items that carry their own
// augmentation steps are read from one Kafka topic, augmented, uploaded to
// their own address and published, with the outcome, on another topic.
// Built by create_augment_job_pipeline; stopped by the pipeline's
// request_stop(), after which every consumed item is still published.

#include "augment_lite/dataset_item.hpp"      // IWYU pragma: export
#include "augment_lite/kafka_bridge.hpp"      // IWYU pragma: export
#include "augment_lite/pipeline_builder.hpp"  // IWYU pragma: export
#include "augment_lite/stages.hpp"            // IWYU pragma: export
#include "augment_lite/strategy_factory.hpp"  // IWYU pragma: export
