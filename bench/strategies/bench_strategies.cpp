// Images per second of every strategy on one 640x480 RGB image, single
// threaded, beside the same effect written in python (baseline.py), measured
// in the same run. Usage: bench_strategies [seconds per strategy] [module]

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "augment_support/strategies.hpp"
#include "common/side_by_side.hpp"
#include "core/json.hpp"

namespace odp = orvane_data_processing;
using odp::Json;
namespace strategies = odp::augment_support::strategies;

namespace {

// module is both the key looked up in the python baseline's JSON and the name the command-line
// filter matches; make builds a fresh strategy on every call.
struct Subject {
  std::string module;
  std::function<std::unique_ptr<odp::augment_support::ImageAugmentationStrategy>()> make;
};

// Default-constructs T. The lens_flare entry instead uses its own lambda because it needs
// constructor arguments.
template <typename T>
Subject subject(const char* module) {
  return {module, [] { return std::make_unique<T>(); }};
}

// The engines build a strategy per use, so construction is part of the cost.
double images_per_second(const Subject& subject, const cv::Mat& image, double seconds) {
  // There are two boxes of four numbers each, passed with every apply call.
  const Json boxes = {{100, 120, 80, 60}, {300, 200, 40, 90}};
  // Each timed call constructs a strategy and applies it once, so the rate includes allocation and
  // construction.
  return odp::bench::best_rate([&] { subject.make()->apply(image, boxes); }, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 0.5;
  // An empty filter runs every subject.
  const std::string only = argc > 2 ? argv[2] : "";
  const cv::Mat image = odp::bench::bench_image();

  // "flip" and "mirror_flip" are different MirrorFlipAugmentation classes from two namespaces,
  // measured separately.
  const std::vector<Subject> subjects = {
      subject<strategies::AffineWarpAugmentation>("affine_warp"),
      subject<strategies::HueSaturationValueAugmentation>("hsv"),
      subject<odp::flip::MirrorFlipAugmentation>("flip"),
      subject<strategies::MirrorFlipAugmentation>("mirror_flip"),
      subject<strategies::ToneAdjustAugmentation>("tone_adjust"),
      subject<strategies::ChromaJitterAugmentation>("chroma_jitter"),
      subject<strategies::DepthQuantizeAugmentation>("depth_quantize"),
      subject<strategies::PosterizeAugmentation>("posterize"),
      subject<strategies::DimLightSimulationAugmentation>("dim_light"),
      {"lens_flare",
       [] {
         // Built with kwargs prob 1.0 instead of default construction.
         return std::make_unique<strategies::LensFlareAugmentation>(
             odp::augment_support::kwargs({{"prob", 1.0}}));
       }},
      subject<strategies::ShadowAugmentation>("shadows"),
      subject<strategies::RainAugmentation>("rain"),
      subject<strategies::SensorNoiseAugmentation>("sensor_noise"),
      subject<strategies::SaltAndPepperNoiseAugmentation>("impulse_noise"),
      subject<strategies::SpeckleNoiseAugmentation>("speckle"),
      subject<strategies::GrainOverlayAugmentation>("grain_overlay"),
      subject<strategies::ResampleDegradeAugmentation>("resample_degrade"),
      subject<strategies::BlurAugmentation>("blur"),
      subject<strategies::FogAugmentation>("fog"),
      subject<strategies::SnowAugmentation>("snow"),
      subject<strategies::CodecArtifactsAugmentation>("codec_artifacts"),
  };

  std::printf("%-18s %14s %14s %8s\n", "strategy", "ours img/s", "python img/s", "ratio");
  int below_goal = 0;
  for (const Subject& s : subjects) {
    if (!only.empty() && s.module != only) continue;
    // Two alternating measurements of each side, each keeping its best:
    // a load that comes and goes then touches both sides alike.
    double ours = 0;
    double theirs = 0;
    for (int pass = 0; pass < 2; ++pass) {
      // The python baseline runs again on every pass with the same time budget and module name,
      // and it returns JSON keyed by module.
      const Json baseline =
          odp::bench::run_python_baseline(ODP_STRATEGY_BASELINE, seconds, s.module);
      // If the key is missing, theirs stays at 0 for that pass.
      if (const Json* value = odp::find_key(baseline, s.module)) {
        theirs = std::max(theirs, value->get<double>());
      }
      ours = std::max(ours, images_per_second(s, image, seconds));
    }
    // With no python figure the row prints dashes and does not count toward below_goal.
    if (theirs == 0) {
      std::printf("%-18s %14.1f %14s %8s\n", s.module.c_str(), ours, "-", "-");
      continue;
    }
    const double ratio = ours / theirs;
    // The bool adds 0 or 1. For example, 300 against 200 img/s gives 1.5 and counts as below the
    // goal.
    below_goal += ratio < 2.0;
    std::printf("%-18s %14.1f %14.1f %7.2fx%s\n", s.module.c_str(), ours, theirs, ratio,
                ratio < 2.0 ? "  (below 2x)" : "");
  }
  // The denominator is the size of the whole list, even when the filter selects a single module.
  std::printf("%d of %zu strategies below the 2x goal\n", below_goal, subjects.size());
  return 0;
}
