/*
 * Darkens a drawn number of random polygons whose corners lie inside a region given as fractions
 * of the image. The constructor checks every parameter once. apply turns the region into pixels,
 * draws each polygon and darkens only the masked pixels inside the polygon's bounding box; the
 * boxes are left unchanged. Shadows are applied one after another to the same output, so where two
 * overlap the pixels are darkened twice.
 */
#include "augment_support/transforms/random_shadow.hpp"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& RandomShadow::declaration() {
  static const Declaration declaration{
      "RandomShadow",
      {{"shadow_roi", ParamKind::Any, Json::array({0, 0.5, 1, 1}),
        "region of the shadows: x_min, y_min, x_max, y_max (fractions)"},
       {"num_shadows_limit", ParamKind::Any, Json::array({1, 2}), "range of the number of shadows"},
       {"shadow_dimension", ParamKind::Any, 5, "number of corners of each shadow polygon"},
       {"shadow_intensity_range", ParamKind::Any, Json::array({0.5, 0.5}),
        "range of the darkening, 0 to 1"},
       {"num_shadows_lower", ParamKind::Any, nullptr,
        "lower end of num_shadows_limit (older form)"},
       {"num_shadows_upper", ParamKind::Any, nullptr,
        "upper end of num_shadows_limit (older form)"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Random polygonal shadows inside a region."};
  return declaration;
}

RandomShadow::RandomShadow(const Json& keywords) : Transform(declaration(), keywords) {
  roi_ = read_numbers(param("shadow_roi"), 4, "shadow_roi");
  // Each fraction must lie in [0, 1] and no min may exceed its max; an empty region, where min
  // equals max, is still accepted.
  for (double v : roi_) require_within(v, 0, 1, "shadow_roi");
  if (roi_[0] > roi_[2] || roi_[1] > roi_[3]) {
    throw ValueError("shadow_roi must be [x_min, y_min, x_max, y_max] with min <= max, got " +
                     to_text(param("shadow_roi")));
  }
  merge_range_ends("num_shadows_limit", "num_shadows_lower", "num_shadows_upper");
  const Json& limit = param("num_shadows_limit");
  if (!limit.is_array() || limit.size() != 2)
    throw_argument_type_error("num_shadows_limit", "a list of two integers", limit);
  shadows_low_ = read_int(limit[0], "num_shadows_limit");
  shadows_high_ = read_int(limit[1], "num_shadows_limit");
  // Caps of 100 shadows here and 1000 corners below bound the work done in each call.
  if (shadows_low_ < 0 || shadows_low_ > shadows_high_ || shadows_high_ > 100) {
    throw ValueError("num_shadows_limit must be [low, high] with 0 <= low <= high <= 100, got " +
                     to_text(limit));
  }
  const long long dimension = read_int(param("shadow_dimension"), "shadow_dimension");
  if (dimension < 3 || dimension > 1000)
    throw ValueError("shadow_dimension must lie between 3 and 1000");
  dimension_ = static_cast<int>(dimension);
  intensity_ = read_pair(param("shadow_intensity_range"), "shadow_intensity_range");
  require_ordered(intensity_, "shadow_intensity_range");
  require_within(intensity_, 0, 1, "shadow_intensity_range");
}

cv::Mat RandomShadow::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // Fractions become pixel bounds by truncation: a 640x480 image with the default [0, 0.5, 1, 1]
  // gives x from 0 to 640 and y from 240 to 480, so x_max equals image.cols, one past the last
  // column.
  const int x_min = static_cast<int>(roi_[0] * image.cols),
            x_max = static_cast<int>(roi_[2] * image.cols);
  const int y_min = static_cast<int>(roi_[1] * image.rows),
            y_max = static_cast<int>(roi_[3] * image.rows);
  // A count of zero returns an unchanged copy.
  const long long count = draw_int(shadows_low_, shadows_high_);
  cv::Mat out = image.clone();
  const cv::Rect frame(0, 0, image.cols, image.rows);
  for (long long s = 0; s < count; ++s) {
    std::vector<cv::Point> polygon;
    for (int i = 0; i < dimension_; ++i) {
      polygon.emplace_back(static_cast<int>(draw_int(x_min, x_max)),
                           static_cast<int>(draw_int(y_min, y_max)));
    }
    const double darkness = draw_uniform(intensity_);
    // Intersecting with the frame keeps the sub-rectangle inside the image; a polygon lying wholly
    // outside gives an empty area and is skipped.
    const cv::Rect area = cv::boundingRect(polygon) & frame;
    if (area.empty()) continue;
    // Work inside the polygon's bounds only.
    cv::Mat mask(area.size(), CV_8U, cv::Scalar::all(0));
    std::vector<cv::Point> local;
    // Corners are shifted into the mask's coordinates, whose origin is the area's top-left corner.
    for (const cv::Point& point : polygon) local.push_back(point - area.tl());
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{local}, cv::Scalar(255));
    cv::Mat darkened;
    // Scaling by 1 - darkness darkens the whole area, e.g. darkness 0.5 halves each value; the
    // mask then limits the copy back to the polygon's pixels.
    out(area).convertTo(darkened, CV_8U, 1.0 - darkness);
    darkened.copyTo(out(area), mask);
  }
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
