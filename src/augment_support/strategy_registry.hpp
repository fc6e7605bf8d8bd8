#pragma once
// The registry of the augmentation engines: twenty registry names (the names
// a chain's pool and an augmentation request use) and the strategy class
// each one builds, in registry order. The selection engine and the second
// augmentation service both build from it; each applies its own name rules
// (exact, or case-free with aliases) and its own error texts.
//
//   const RegisteredStrategy* entry = find_registered_strategy("blur");
//   auto strategy = entry->create(Json{{"blur_limit", 7}});
//
// Header-only like strategies.hpp; link `augment_strategies`. The classes
// are resolved through the strategies package on first use, and a class the
// package does not expose fails that first use with a KeyError.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "augment_support/strategies.hpp"

namespace orvane_data_processing::augment_support {

struct RegisteredStrategy {
  std::string_view name;        // registry name, lower case with "_": "dim_light"
  std::string_view class_name;  // "DimLightSimulationAugmentation"
  const strategies::StrategyClass* strategy_class;

  // A new strategy built from keyword parameters; the constructor's errors
  // (TypeError for an undeclared keyword or a wrongly typed value) pass on.
  std::unique_ptr<ImageAugmentationStrategy> create(const Json& keywords = Json::object()) const {
    return strategy_class->create(kwargs(keywords));
  }
};

// The twenty rows, in registry order. Row "flip" builds the package's
// MirrorFlipAugmentation (the mirror_flip module's).
inline const std::vector<RegisteredStrategy>& strategy_registry() {
  static const std::vector<RegisteredStrategy> registry = [] {
    constexpr std::pair<std::string_view, std::string_view> kRows[] = {
        {"blur", "BlurAugmentation"},
        {"depth_quantize", "DepthQuantizeAugmentation"},
        {"tone_adjust", "ToneAdjustAugmentation"},
        {"chroma_jitter", "ChromaJitterAugmentation"},
        {"codec_artifacts", "CodecArtifactsAugmentation"},
        {"resample_degrade", "ResampleDegradeAugmentation"},
        {"grain_overlay", "GrainOverlayAugmentation"},
        {"flip", "MirrorFlipAugmentation"},
        {"fog", "FogAugmentation"},
        {"hsv", "HueSaturationValueAugmentation"},
        {"sensor_noise", "SensorNoiseAugmentation"},
        {"dim_light", "DimLightSimulationAugmentation"},
        {"posterize", "PosterizeAugmentation"},
        {"rain", "RainAugmentation"},
        {"affine_warp", "AffineWarpAugmentation"},
        {"impulse_noise", "SaltAndPepperNoiseAugmentation"},
        {"shadows", "ShadowAugmentation"},
        {"snow", "SnowAugmentation"},
        {"speckle", "SpeckleNoiseAugmentation"},
        {"lens_flare", "LensFlareAugmentation"},
    };
    std::vector<RegisteredStrategy> rows;
    for (const auto& [name, class_name] : kRows) {
      const strategies::StrategyClass* found = nullptr;
      for (const strategies::StrategyClass& candidate : strategies::strategy_classes()) {
        if (candidate.declaration().class_name == class_name) found = &candidate;
      }
      if (found == nullptr) throw KeyError(class_name);
      rows.push_back({name, class_name, found});
    }
    return rows;
  }();
  return registry;
}

// The row registered under exactly `name` (case and "_" included), or null.
inline const RegisteredStrategy* find_registered_strategy(std::string_view name) {
  for (const RegisteredStrategy& entry : strategy_registry()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace orvane_data_processing::augment_support
