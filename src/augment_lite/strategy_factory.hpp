#pragma once
// The reduced engine's strategy registry: nine registry names over six
// strategy classes of the strategies package. Each step entry of an item
// builds a new strategy object; nothing is cached or shared.

#include <array>
#include <memory>
#include <string_view>

#include "augment_support/strategy_base.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_lite {

using augment_support::ImageAugmentationStrategy;

struct LiteStrategyName {
  std::string_view name;        // as an item's "aug_name" spells it
  std::string_view class_name;  // the strategies package's class
};

class AugmentationStrategyFactory {
 public:
  AugmentationStrategyFactory() = delete;

  // The nine rows, in registry order. "vertical_flip" builds the left-right
  // mirror like "mirror_flip" and "flip": peers send that name.
  static constexpr std::array<LiteStrategyName, 9> STRATEGIES{{
      {"blur", "BlurAugmentation"},
      {"tone_adjust", "ToneAdjustAugmentation"},
      {"mirror_flip", "MirrorFlipAugmentation"},
      {"vertical_flip", "MirrorFlipAugmentation"},
      {"rotation", "AffineWarpAugmentation"},
      {"affine_warp", "AffineWarpAugmentation"},
      {"chroma_jitter", "ChromaJitterAugmentation"},
      {"flip", "MirrorFlipAugmentation"},
      {"hsv", "HueSaturationValueAugmentation"},
  }};

  // Builds the class registered under exactly the entry's "aug_name" (case
  // and blanks count), with the entry's other keys as keyword parameters;
  // the entry is not changed. TypeError for an entry that is not an object
  // or a name that is a list or an object; ValueError "Unknown augmentation
  // strategy: " + the name's text form ("None" without one) for any other
  // name the registry lacks. The constructor's errors pass on.
  static std::unique_ptr<ImageAugmentationStrategy> create_strategy(const Json& aug_config);
};

}  // namespace orvane_data_processing::augment_lite
