#include "augment_support/transforms/clahe.hpp"

#include <opencv2/imgproc.hpp>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

const Declaration& CLAHE::declaration() {
  static const Declaration declaration{
      "CLAHE",
      {{"clip_limit", ParamKind::Any, 4.0,
        "range [low, high] of the contrast limit, or x for [1, x]"},
       {"tile_grid_size", ParamKind::Any, Json::array({8, 8}),
        "tiles across and down: [columns, rows]"},
       {"p", ParamKind::Double, 0.5, "probability of applying"}},
      "Contrast-limited adaptive histogram equalisation of the luma (Y of YCrCb); the colour "
      "stays."};
  return declaration;
}

CLAHE::CLAHE(const Json& keywords) : Transform(declaration(), keywords) {
  clip_limit_ = read_ordered_range("clip_limit", 1.0);
  require_within(clip_limit_, 0, 1e6, "clip_limit");
  const Json& grid = param("tile_grid_size");
  if (!grid.is_array() || grid.size() != 2) {
    throw_argument_type_error("tile_grid_size", "a list of two integers", grid);
  }
  const long long columns = read_int(grid[0], "tile_grid_size");
  const long long rows = read_int(grid[1], "tile_grid_size");
  if (columns < 1 || rows < 1 || columns > 1024 || rows > 1024) {
    throw ValueError("tile_grid_size must hold two integers from 1 to 1024, got " + to_text(grid));
  }
  tiles_ = cv::Size(static_cast<int>(columns), static_cast<int>(rows));
}

cv::Mat CLAHE::apply(const cv::Mat& image, std::vector<Box>&) const {
  require_rgb_image(image, class_name());
  // The luma of YCrCb rather than the lightness of Lab: the effect is the
  // same to the eye, at a fraction of the conversion cost.
  thread_local cv::Mat ycrcb, luma;  // per-thread working copies
  cv::cvtColor(image, ycrcb, cv::COLOR_RGB2YCrCb);
  cv::extractChannel(ycrcb, luma, 0);
  // A CLAHE object holds working buffers, so each call makes its own.
  cv::createCLAHE(draw_uniform(clip_limit_), tiles_)->apply(luma, luma);
  cv::insertChannel(luma, ycrcb, 0);
  cv::Mat out;
  cv::cvtColor(ycrcb, out, cv::COLOR_YCrCb2RGB);
  return out;
}

}  // namespace orvane_data_processing::augment_transforms
