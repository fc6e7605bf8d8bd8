/*
 * Defines the shared keyword declarations of the geometric transforms and the readers that check
 * their values. The flag readers accept only whole numbers from a fixed list of OpenCV constants.
 * read_warp_settings pulls the warp parameters out of a transform's held parameters into one
 * WarpSettings. A parameter it does not find keeps the struct's default.
 */
#include "augment_support/transforms/warp_settings.hpp"

#include <algorithm>
#include <initializer_list>
#include <opencv2/imgproc.hpp>
#include <string>

#include "augment_support/transforms/param_readers.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// The value must be an integer, not a float such as 1.0, and must be one of `allowed`; otherwise a
// ValueError names the parameter, the flag kind and the value given.
int read_flag(const Json& value, std::string_view name, std::string_view kind,
              std::initializer_list<int> allowed) {
  if (!value.is_number_integer() ||
      std::find(allowed.begin(), allowed.end(), value.get<long long>()) == allowed.end()) {
    throw ValueError(std::string(name) + " must be an OpenCV " + std::string(kind) + " flag, got " +
                     to_text(value));
  }
  // Narrowing to int is sound here: the value matched one of the int constants in `allowed`.
  return value.get<int>();
}

}  // namespace

ParamSpec interpolation_param() {
  // The default is INTER_LINEAR, the same as WarpSettings' default.
  return {"interpolation", ParamKind::Any, cv::INTER_LINEAR, "OpenCV interpolation flag"};
}

ParamSpec mask_interpolation_param() {
  // Masks default to nearest-neighbour interpolation.
  return {"mask_interpolation", ParamKind::Any, cv::INTER_NEAREST,
          "OpenCV interpolation flag for masks"};
}

// Each transform chooses the border mode its declaration defaults to; the header's default is
// BORDER_CONSTANT.
ParamSpec border_mode_param(int default_mode) {
  return {"border_mode", ParamKind::Any, default_mode, "OpenCV border flag"};
}

ParamSpec fill_param() {
  return {"fill", ParamKind::Any, 0, "fill value for constant borders"};
}

ParamSpec fill_mask_param() {
  return {"fill_mask", ParamKind::Any, 0, "fill value of masks for constant borders"};
}

ParamSpec rotate_method_param() {
  // The default "largest_box" maps to BoxOutline::Corners in read_box_outline.
  return {"rotate_method", ParamKind::Any, "largest_box",
          "box rotation: 'largest_box' or 'ellipse'"};
}

ParamSpec probability_param(double default_p) {
  return {"p", ParamKind::Double, default_p, "probability of applying"};
}

int read_interpolation(const Json& value, std::string_view name) {
  // Five interpolation flags are allowed; for example, the value 7 is refused with a ValueError.
  return read_flag(
      value, name, "interpolation",
      {cv::INTER_NEAREST, cv::INTER_LINEAR, cv::INTER_CUBIC, cv::INTER_AREA, cv::INTER_LANCZOS4});
}

int read_border_mode(const Json& value, std::string_view name) {
  // Five border flags are allowed; any other integer is refused.
  return read_flag(value, name, "border",
                   {cv::BORDER_CONSTANT, cv::BORDER_REPLICATE, cv::BORDER_REFLECT, cv::BORDER_WRAP,
                    cv::BORDER_REFLECT_101});
}

BoxOutline read_box_outline(const Json& value, std::string_view name) {
  // Matching is exact, so "Ellipse" or " ellipse" are refused.
  const std::string method = read_text(value, name);
  if (method == "largest_box") return BoxOutline::Corners;
  if (method == "ellipse") return BoxOutline::Ellipse;
  throw ValueError(std::string(name) + " must be 'largest_box' or 'ellipse', got '" + method + "'");
}

std::pair<int, int> read_grid(const Json& value, std::string_view name, int largest) {
  // A cell count must be an integer from 1 to `largest`. With largest 8, [2, 3] passes, while [0,
  // 3], [2.5, 3] and [9, 1] are refused.
  const auto whole = [largest](const Json& v) {
    return v.is_number_integer() && v.get<long long>() >= 1 && v.get<long long>() <= largest;
  };
  // The array and size checks come first, so value[0] and value[1] are only read on a two-element
  // array.
  if (!value.is_array() || value.size() != 2 || !whole(value[0]) || !whole(value[1])) {
    throw ValueError(std::string(name) + " must be two whole numbers from 1 to " +
                     std::to_string(largest) + ", got " + to_text(value));
  }
  return {value[0].get<int>(), value[1].get<int>()};
}

WarpSettings read_warp_settings(const Json& params) {
  WarpSettings settings;
  // find_key gives null for an undeclared parameter, so a transform without a border_mode keyword
  // keeps BORDER_CONSTANT.
  if (const Json* value = find_key(params, "interpolation"))
    settings.interpolation = read_interpolation(*value, "interpolation");
  if (const Json* value = find_key(params, "border_mode"))
    settings.border_mode = read_border_mode(*value, "border_mode");
  if (const Json* value = find_key(params, "fill")) settings.fill = read_fill(*value, "fill");
  // The mask values are only checked; their results are discarded, and a wrong value still throws.
  if (const Json* value = find_key(params, "mask_interpolation"))
    read_interpolation(*value, "mask_interpolation");
  if (const Json* value = find_key(params, "fill_mask")) read_fill(*value, "fill_mask");
  return settings;
}

}  // namespace orvane_data_processing::augment_transforms
