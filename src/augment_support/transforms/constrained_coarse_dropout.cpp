/*
 * Builds the declaration from the shared hole parameters and refuses, at construction, the two
 * options it cannot act on. The constructor then builds holes_ from the checked parameters, and
 * apply reuses it both to draw holes and to fill them. At apply time, holes for every box are
 * collected into one list and filled into a single copy of the image.
 */
#include "augment_support/transforms/constrained_coarse_dropout.hpp"

#include "augment_support/transforms/warp_settings.hpp"
#include "augment_support/transforms/warping.hpp"
#include "core/errors.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& ConstrainedCoarseDropout::declaration() {
  static const Declaration declaration = [] {
    Declaration d{"ConstrainedCoarseDropout", CoarseHoles::params("box"),
                  "Fills rectangular holes cut inside the boxes."};
    d.params.push_back({"bbox_labels", ParamKind::Any, nullptr,
                        "not supported: holes go into every box the transform is given"});
    d.params.push_back(
        {"mask_indices", ParamKind::Any, nullptr, "not supported: no masks are carried"});
    d.params.push_back(probability_param());
    return d;
  }();
  return declaration;
}

ConstrainedCoarseDropout::ConstrainedCoarseDropout(const Json& keywords)
    : Transform(declaration(), keywords) {
  // Only null, the declared default, passes here; any given value throws, even an empty list.
  if (!param("bbox_labels").is_null()) {
    throw ValueError(
        "ConstrainedCoarseDropout: bbox_labels cannot be honoured, since transforms receive "
        "boxes without their labels; leave it out and the holes go inside every box");
  }
  if (!param("mask_indices").is_null()) {
    throw ValueError(
        "ConstrainedCoarseDropout: mask_indices cannot be honoured, since no masks are carried; "
        "leave it out and the holes go inside every box");
  }
  holes_ = CoarseHoles(params());
}

cv::Mat ConstrainedCoarseDropout::apply(const cv::Mat& image, std::vector<Box>& boxes) const {
  require_rgb_image(image, class_name(), true);
  const cv::Rect frame(0, 0, image.cols, image.rows);
  std::vector<cv::Rect> holes;
  for (const Box& box : boxes) {
    // The box's touched pixels are clipped to the image, so a box lying wholly outside the frame
    // gets no holes instead of holes off the frame.
    const cv::Rect region = touched_pixels(box) & frame;
    if (region.empty()) continue;
    holes_.draw(region, holes);
  }
  // Holes from all boxes are filled into a clone, so the input image is not changed, and the box
  // list is left as it is.
  cv::Mat out = image.clone();
  holes_.fill().fill(out, holes);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
