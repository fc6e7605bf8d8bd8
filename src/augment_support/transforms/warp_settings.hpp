#pragma once
// Parameters shared by the geometric transforms: the OpenCV interpolation and
// border flags, the fill of uncovered pixels, and how a box stands for its
// object when rotated. The ParamSpec factories keep one wording and one
// default for the same keyword across declarations.

#include <opencv2/core.hpp>
#include <string_view>
#include <utility>

#include "augment_support/transforms/declaration.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

// How a box is taken to enclose its object when the box is rotated or sheared:
// by its corners (the box grows) or by the inscribed ellipse (tighter).
enum class BoxOutline { Corners, Ellipse };

struct WarpSettings {
  int interpolation = 1;  // cv::INTER_LINEAR
  int border_mode = cv::BORDER_CONSTANT;
  cv::Scalar fill;
};

ParamSpec interpolation_param();
ParamSpec mask_interpolation_param();
ParamSpec border_mode_param(int default_mode = cv::BORDER_CONSTANT);
ParamSpec fill_param();
ParamSpec fill_mask_param();
ParamSpec rotate_method_param();
ParamSpec probability_param(double default_p = 0.5);

// An OpenCV interpolation flag (nearest, linear, cubic, area, Lanczos).
int read_interpolation(const Json& value, std::string_view name);
// An OpenCV border flag (constant, replicate, reflect, wrap, reflect 101).
int read_border_mode(const Json& value, std::string_view name);
// "largest_box" or "ellipse".
BoxOutline read_box_outline(const Json& value, std::string_view name);

// A list of two whole numbers, each from 1 to `largest` (a grid's cells or
// tiles along two axes).
std::pair<int, int> read_grid(const Json& value, std::string_view name, int largest);

// Reads "interpolation", "border_mode" and "fill" from a transform's held
// parameters and checks "mask_interpolation" and "fill_mask" where they are
// declared (there are no masks to apply them to, but a wrong value is still
// the caller's mistake). A parameter that is not declared keeps its default.
WarpSettings read_warp_settings(const Json& params);

}  // namespace orvane_data_processing::augment_transforms
