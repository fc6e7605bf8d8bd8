#pragma once
// Turns a chosen pool step into a working strategy through the registry
// (augment_support/strategy_registry.hpp). A new object per call: the
// augmentation stage builds one per step of every image and drops it after
// one apply.

#include <memory>

#include "augment_stream/pipeline_config.hpp"
#include "augment_support/strategy_base.hpp"

namespace orvane_data_processing::augment_stream {

using augment_support::ImageAugmentationStrategy;

class AugmentationStrategyFactory {
 public:
  AugmentationStrategyFactory() = delete;

  // Builds the class registered under exactly `step.name`, with `step.params`
  // as keyword parameters; the step is not changed. ValueError "Unknown
  // augmentation strategy: <name>" for a name the registry lacks. Params
  // given as a list are read as [name, value] pairs; TypeError for anything
  // that does not convert, and for params that are neither an object nor a
  // list. The constructor's own errors pass on.
  static std::unique_ptr<ImageAugmentationStrategy> create_strategy(const AugmentationStep& step);
};

}  // namespace orvane_data_processing::augment_stream
