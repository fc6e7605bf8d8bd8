#pragma once
// The streaming augmentation engine: a chain's run configuration and its
// parser, the probability manager that chooses each image's strategies and
// counts new images against the target, the strategy factory, and the item
// wrapper that carries an image and its boxes through the stages; and the
// streaming pipeline built on them (Kafka pages in, new items out).

#include "augment_stream/image_data_item.hpp"      // IWYU pragma: export
#include "augment_stream/pipeline_config.hpp"      // IWYU pragma: export
#include "augment_stream/probability_manager.hpp"  // IWYU pragma: export
#include "augment_stream/progress_status.hpp"      // IWYU pragma: export
#include "augment_stream/strategy_factory.hpp"     // IWYU pragma: export
#include "augment_stream/streaming_pipeline.hpp"   // IWYU pragma: export
