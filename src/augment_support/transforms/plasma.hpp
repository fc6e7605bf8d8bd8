#pragma once
// A plasma fractal: smooth random clouds made by the diamond-square method,
// the pattern behind the plasma brightness, contrast and shadow transforms.

#include <opencv2/core.hpp>

#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

// Fills `field` with a float field of `size`, values from 0 to 1. The pattern is made on a
// square grid of about `resolution` cells a side, starting from `cells`
// random values per side (more gives smaller clouds), and enlarged to
// `size`. `roughness` above 0: higher keeps more fine detail.
// `field`'s buffer is reused when it fits: callers pass per-thread fields,
// since a fresh image-sized buffer costs page faults.
void plasma_field(cv::Size size, int resolution, int cells, double roughness, cv::RNG& rng,
                  cv::Mat& field);

// The pattern parameters as the plasma transforms take them: `plasma_size`
// (an integer, 1 to 4096) and `roughness` (above 0).
struct PlasmaShape {
  int resolution = 256;
  double roughness = 3.0;
};
PlasmaShape read_plasma_shape(const Json& plasma_size, const Json& roughness);

}  // namespace orvane_data_processing::augment_transforms
