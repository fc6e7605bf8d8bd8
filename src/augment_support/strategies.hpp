#pragma once
// The strategies package: every strategy class by name, in one place. The
// registries of the augmentation engines map their registry names to these
// classes. Link the target `augment_strategies` (all strategy modules).
//
// Two modules define MirrorFlipAugmentation; the package exposes the one of
// the mirror_flip module (prob 1.0). flip::MirrorFlipAugmentation stays
// available under its module's namespace.

#include <memory>
#include <string_view>
#include <vector>

#include "augment_support/strategies/affine_warp/affine_warp.hpp"
#include "augment_support/strategies/blur/blur.hpp"
#include "augment_support/strategies/chroma_jitter/chroma_jitter.hpp"
#include "augment_support/strategies/codec_artifacts/codec_artifacts.hpp"
#include "augment_support/strategies/depth_quantize/depth_quantize.hpp"
#include "augment_support/strategies/dim_light/dim_light.hpp"
#include "augment_support/strategies/flip/flip.hpp"
#include "augment_support/strategies/fog/fog.hpp"
#include "augment_support/strategies/grain_overlay/grain_overlay.hpp"
#include "augment_support/strategies/hsv/hsv.hpp"
#include "augment_support/strategies/impulse_noise/impulse_noise.hpp"
#include "augment_support/strategies/lens_flare/lens_flare.hpp"
#include "augment_support/strategies/mirror_flip/mirror_flip.hpp"
#include "augment_support/strategies/posterize/posterize.hpp"
#include "augment_support/strategies/rain/rain.hpp"
#include "augment_support/strategies/resample_degrade/resample_degrade.hpp"
#include "augment_support/strategies/sensor_noise/sensor_noise.hpp"
#include "augment_support/strategies/shadows/shadows.hpp"
#include "augment_support/strategies/snow/snow.hpp"
#include "augment_support/strategies/speckle/speckle.hpp"
#include "augment_support/strategies/tone_adjust/tone_adjust.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_support::strategies {

using affine_warp::AffineWarpAugmentation;
using blur::BlurAugmentation;
using chroma_jitter::ChromaJitterAugmentation;
using codec_artifacts::CodecArtifactsAugmentation;
using depth_quantize::DepthQuantizeAugmentation;
using dim_light::DimLightSimulationAugmentation;
using fog::FogAugmentation;
using grain_overlay::GrainOverlayAugmentation;
using hsv::HueSaturationValueAugmentation;
using impulse_noise::SaltAndPepperNoiseAugmentation;
using lens_flare::LensFlareAugmentation;
using mirror_flip::MirrorFlipAugmentation;
using posterize::PosterizeAugmentation;
using rain::RainAugmentation;
using resample_degrade::ResampleDegradeAugmentation;
using sensor_noise::SensorNoiseAugmentation;
using shadows::ShadowAugmentation;
using snow::SnowAugmentation;
using speckle::SpeckleNoiseAugmentation;
using tone_adjust::ToneAdjustAugmentation;

// One strategy class: its declaration (name and parameter table) and how to
// build it.
struct StrategyClass {
  const Declaration& (*declaration)();
  std::unique_ptr<ImageAugmentationStrategy> (*create)(const CallArgs& args);
};

template <typename T>
StrategyClass strategy_class() {
  return {&T::declaration, [](const CallArgs& args) -> std::unique_ptr<ImageAugmentationStrategy> {
            return std::make_unique<T>(args);
          }};
}

// The twenty classes the package exposes, one line each.
inline const std::vector<StrategyClass>& strategy_classes() {
  static const std::vector<StrategyClass> classes = {
      strategy_class<AffineWarpAugmentation>(),
      strategy_class<BlurAugmentation>(),
      strategy_class<ChromaJitterAugmentation>(),
      strategy_class<CodecArtifactsAugmentation>(),
      strategy_class<DepthQuantizeAugmentation>(),
      strategy_class<DimLightSimulationAugmentation>(),
      strategy_class<FogAugmentation>(),
      strategy_class<GrainOverlayAugmentation>(),
      strategy_class<HueSaturationValueAugmentation>(),
      strategy_class<SaltAndPepperNoiseAugmentation>(),
      strategy_class<LensFlareAugmentation>(),
      strategy_class<MirrorFlipAugmentation>(),
      strategy_class<PosterizeAugmentation>(),
      strategy_class<RainAugmentation>(),
      strategy_class<ResampleDegradeAugmentation>(),
      strategy_class<SensorNoiseAugmentation>(),
      strategy_class<ShadowAugmentation>(),
      strategy_class<SnowAugmentation>(),
      strategy_class<SpeckleNoiseAugmentation>(),
      strategy_class<ToneAdjustAugmentation>(),
  };
  return classes;
}

// Builds the class named `class_name` with keyword parameters. KeyError for
// a name the package does not expose; the constructor's errors pass on.
inline std::unique_ptr<ImageAugmentationStrategy> create_by_class_name(
    std::string_view class_name, const Json& keywords = Json::object()) {
  for (const StrategyClass& entry : strategy_classes()) {
    if (entry.declaration().class_name == class_name) return entry.create(kwargs(keywords));
  }
  throw KeyError(class_name);
}

}  // namespace orvane_data_processing::augment_support::strategies
