// Images per second of every catalogue transform on one 640x480 RGB image,
// single-threaded, applied as the jobs apply it (a composed transform with
// three labelled boxes), beside the same work in python (baseline.py) where
// it has a straightforward cv2/numpy form, measured in the same run. Also
// the cost of each in OpenCV JPEG decode + encode round trips of the image.
// Usage: bench_transform_catalogue [seconds per transform] [name]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "augment_catalog/augment_catalog.hpp"
#include "common/side_by_side.hpp"
#include "core/json.hpp"

namespace odp = orvane_data_processing;
using odp::Json;

namespace {

// Parameters beyond the catalogue's defaults: the ones a transform cannot
// do without, and a few that give a default-less transform work to do. The
// python side does the same.
Json params_for(const std::string& name) {
  static const Json extra = {
      {"affine", {{"scale", {0.9, 1.1}}, {"rotate", {-30, 30}}}},
      {"at_least_one_bbox_random_crop", {{"height", 200}, {"width", 300}}},
      {"center_crop", {{"height", 300}, {"width", 200}}},
      {"crop", {{"x_min", 100}, {"y_min", 50}, {"x_max", 400}, {"y_max", 350}}},
      {"crop_and_pad", {{"percent", {-0.1, 0.1}}}},
      {"crop_non_empty_mask_if_exists", {{"height", 300}, {"width", 300}}},
      {"pad", {{"padding", 16}}},
  };
  Json params = Json::object();
  if (const Json* found = odp::find_key(extra, name)) params = *found;
  params["p"] = 1.0;
  return params;
}

// Transforms whose cost is allowed up to five round trips.
bool heavy(const std::string& name) {
  for (const char* h : {"superpixels", "piecewise_affine", "glass_blur", "elastic_transform",
                        "grid_elastic_deform", "thin_plate_spline"}) {
    if (name == h) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 0.5;
  const std::string only = argc > 2 ? argv[2] : "";
  const cv::Mat image = odp::bench::bench_image();
  const Json boxes = {{100, 120, 80, 60}, {300, 200, 140, 90}, {500, 50, 60, 160}};
  const Json labels = {0, 1, 2};

  std::vector<uchar> jpeg;
  const double round_trips = odp::bench::best_rate(
      [&] {
        cv::imencode(".jpg", image, jpeg);
        cv::imdecode(jpeg, cv::IMREAD_COLOR);
      },
      seconds);
  std::printf("JPEG decode + encode of the image: %.1f per second\n\n", round_trips);
  std::printf("%-30s %12s %12s %8s %12s\n", "transform", "ours img/s", "python img/s", "ratio",
              "JPEG trips");

  double log_ratio_sum = 0;
  int compared = 0, below_floor = 0, over_cost = 0, measured = 0;
  for (const auto& entry : odp::augment_catalog::AUGMENTATIONS().entries()) {
    const std::string& name = entry.name;
    if (!only.empty() && name != only) continue;
    std::unique_ptr<odp::augment_transforms::Compose> compose;
    try {
      compose = std::make_unique<odp::augment_transforms::Compose>(
          odp::augment_catalog::get_augmentation_compose({{name, params_for(name)}}));
    } catch (const std::exception&) {
      continue;  // a refused name
    }
    // Two alternating measurements of each side, each keeping its best:
    // a load that comes and goes then touches both sides alike.
    double ours = 0, theirs = 0;
    for (int pass = 0; pass < 2; ++pass) {
      const Json baseline = odp::bench::run_python_baseline(ODP_CATALOGUE_BASELINE, seconds, name);
      if (const Json* value = odp::find_key(baseline, name)) {
        theirs = std::max(theirs, value->get<double>());
      }
      ours =
          std::max(ours, odp::bench::best_rate([&] { (*compose)(image, boxes, labels); }, seconds));
    }
    ++measured;
    const double cost = round_trips / ours;
    const double allowed = heavy(name) ? 5 : 1;
    over_cost += cost > allowed;
    const char* cost_note = cost > allowed ? " (over)" : "";
    if (theirs == 0) {
      std::printf("%-30s %12.1f %12s %8s %12.2f%s\n", name.c_str(), ours, "-", "-", cost,
                  cost_note);
      continue;
    }
    const double ratio = ours / theirs;
    log_ratio_sum += std::log(ratio);
    ++compared;
    below_floor += ratio < 0.8;
    std::printf("%-30s %12.1f %12.1f %7.2fx %12.2f%s%s\n", name.c_str(), ours, theirs, ratio, cost,
                cost_note, ratio < 0.8 ? " (below 0.8x)" : "");
  }
  if (compared > 0) {
    std::printf(
        "\ngeometric mean over %d transforms with a python form: %.2fx (goal 1.5x); "
        "%d below 0.8x\n",
        compared, std::exp(log_ratio_sum / compared), below_floor);
  }
  std::printf(
      "%d of %d transforms cost more JPEG round trips than allowed (1, or 5 for the "
      "heaviest six)\n",
      over_cost, measured);
  return 0;
}
