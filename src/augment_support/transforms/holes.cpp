/*
 * Cuts rectangular holes and fills them for the dropout transforms. CoarseHoles reads a count
 * range, two side ranges and a HoleFill from its parameters. Its draw picks a count, then a height
 * and width for each hole through draw_hole_side, then a top-left corner that keeps the hole
 * inside the region, and appends every hole to the caller's vector. HoleFill::fill later treats
 * the collected holes together, either inpainting them through one shared mask or setting their
 * pixels one hole at a time. Malformed values throw ValueError or an argument type error that
 * names the parameter.
 */
#include "augment_support/transforms/holes.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <string>
#include <tuple>

#include "augment_support/transforms/random_draws.hpp"
#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing::augment_transforms {

namespace {

// Radius of the neighbourhood inpainting draws from, as is usual for it.
constexpr double kInpaintRadius = 3;

}  // namespace

// A string must be one of the four names and sets only the kind. Any other string throws with the
// accepted forms.
HoleFill HoleFill::read(const Json& value, std::string_view name) {
  HoleFill fill;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text == "random") {
      fill.kind_ = Kind::Random;
    } else if (text == "random_uniform") {
      fill.kind_ = Kind::RandomUniform;
    } else if (text == "inpaint_telea") {
      fill.kind_ = Kind::InpaintTelea;
    } else if (text == "inpaint_ns") {
      fill.kind_ = Kind::InpaintNs;
    } else {
      throw ValueError(std::string(name) +
                       " must be a number, a list of numbers, 'random', 'random_uniform', "
                       "'inpaint_telea' or 'inpaint_ns', got '" +
                       text + "'");
    }
    return fill;
  }
  // Numbers and lists are read as a colour. The kind stays at its default, Colour.
  fill.colour_ = read_fill(value, name);
  return fill;
}

void HoleFill::fill(cv::Mat& image, const std::vector<cv::Rect>& holes) const {
  const cv::Rect frame(0, 0, image.cols, image.rows);
  // Inpainting uses all holes at once. Each hole is clipped to the frame before it is marked, so
  // parts outside the image are ignored. The painted result replaces the Mat held by `image`.
  if (kind_ == Kind::InpaintTelea || kind_ == Kind::InpaintNs) {
    cv::Mat mask(image.size(), CV_8U, cv::Scalar::all(0));
    for (const cv::Rect& hole : holes) mask(hole & frame).setTo(255);
    cv::Mat painted;
    cv::inpaint(image, mask, painted, kInpaintRadius,
                kind_ == Kind::InpaintTelea ? cv::INPAINT_TELEA : cv::INPAINT_NS);
    image = painted;
    return;
  }
  // Colour fill needs no randomness, so only the random kinds take bulk_generator().
  cv::RNG rng = kind_ == Kind::Colour ? cv::RNG() : bulk_generator();
  for (const cv::Rect& hole : holes) {
    // Clipping a hole that lies wholly outside the image gives an empty region, which is skipped.
    cv::Mat region = image(hole & frame);
    if (region.empty()) continue;
    switch (kind_) {
      case Kind::Colour:
        region.setTo(colour_);
        break;
      case Kind::Random:
        // The upper bound 256 is exclusive, so each channel of each pixel gets 0 to 255.
        rng.fill(region, cv::RNG::UNIFORM, 0, 256);
        break;
      case Kind::RandomUniform:
        region.setTo(cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)));
        break;
      // The inpaint kinds have already returned before this switch.
      default:
        break;
    }
  }
}

ParamSpec hole_fill_param() {
  return {"fill", ParamKind::Any, 0,
          "fill of the holes: a value, a colour, 'random', 'random_uniform', 'inpaint_telea' or "
          "'inpaint_ns'"};
}

ParamSpec hole_fill_mask_param() {
  return {"fill_mask", ParamKind::Any, nullptr, "fill of the holes in masks (none carried here)"};
}

void check_fill_mask(const Json& value) {
  if (!value.is_null()) read_fill(value, "fill_mask");
}

// Both ends must be integers for whole pixels. [8, 32] means 8 to 32 pixels, while [0.1, 0.2] and
// [1, 2.0] are read as fractions, and [1, 2.0] then fails because 2.0 > 1.
HoleSide read_hole_side(const Json& value, std::string_view name) {
  HoleSide side;
  side.range = read_pair(value, name);
  require_ordered(side.range, name);
  const bool whole = value[0].is_number_integer() && value[1].is_number_integer();
  side.fraction = !whole;
  if (whole ? side.range.low < 1 : !(side.range.low > 0 && side.range.high <= 1)) {
    throw ValueError(std::string(name) +
                     " must be whole pixels from 1 or fractions in (0, 1], got " + to_text(value));
  }
  return side;
}

// A fraction is floored against the region. For example, 0.15 of 100 pixels gives 15, and 0.001 of
// 100 gives 0, which is raised to 1. A whole side of 50 on a 30-pixel region is cut to 30. Because
// of this clamp, a hole never exceeds its region.
int draw_hole_side(const HoleSide& side, int pixels) {
  const double drawn = side.fraction
                           ? std::floor(draw_uniform(side.range) * pixels)
                           : static_cast<double>(draw_int(static_cast<long long>(side.range.low),
                                                          static_cast<long long>(side.range.high)));
  return static_cast<int>(std::clamp(drawn, 1.0, static_cast<double>(std::max(pixels, 1))));
}

// The value must be exactly two JSON integers. For example, [3, 1] or [0, 2] with least 1 throws
// ValueError.
std::pair<long long, long long> read_count_range(const Json& value, std::string_view name,
                                                 long long least) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() ||
      !value[1].is_number_integer()) {
    throw_argument_type_error(name, "a list of two integers", value);
  }
  const long long low = value[0].get<long long>(), high = value[1].get<long long>();
  if (low < least || low > high) {
    throw ValueError(std::string(name) + " must be [low, high] with " + std::to_string(least) +
                     " <= low <= high, got " + to_text(value));
  }
  return {low, high};
}

// "fill_mask" is only checked and never stored here.
CoarseHoles::CoarseHoles(const Json& params) {
  std::tie(count_low_, count_high_) =
      read_count_range(params.at("num_holes_range"), "num_holes_range", 1);
  height_ = read_hole_side(params.at("hole_height_range"), "hole_height_range");
  width_ = read_hole_side(params.at("hole_width_range"), "hole_width_range");
  fill_ = HoleFill::read(params.at("fill"), "fill");
  check_fill_mask(params.at("fill_mask"));
}

std::vector<ParamSpec> CoarseHoles::params(std::string_view region) {
  const std::string of = std::string(region);
  return {{"num_holes_range", ParamKind::Any, Json::array({1, 2}),
           "range of the number of holes in each " + of},
          {"hole_height_range", ParamKind::Any, Json::array({0.1, 0.2}),
           "range of hole heights: whole pixels, or fractions of the " + of + "'s height"},
          {"hole_width_range", ParamKind::Any, Json::array({0.1, 0.2}),
           "range of hole widths: whole pixels, or fractions of the " + of + "'s width"},
          hole_fill_param(),
          hole_fill_mask_param()};
}

// Sides are clamped to the region, so the corner's upper bound is never below its lower one. For
// example, a 30-pixel hole in a 100-pixel-high region at y = 10 gets a y from 10 to 80.
void CoarseHoles::draw(const cv::Rect& region, std::vector<cv::Rect>& holes) const {
  const long long count = draw_int(count_low_, count_high_);
  for (long long i = 0; i < count; ++i) {
    const int height = draw_hole_side(height_, region.height);
    const int width = draw_hole_side(width_, region.width);
    const int y = static_cast<int>(draw_int(region.y, region.y + region.height - height));
    const int x = static_cast<int>(draw_int(region.x, region.x + region.width - width));
    holes.emplace_back(x, y, width, height);
  }
}

}  // namespace orvane_data_processing::augment_transforms
