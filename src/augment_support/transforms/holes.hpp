#pragma once
// Rectangular holes cut into an image by the dropout and masking transforms:
// how big they are drawn and what fills them.

#include <opencv2/core.hpp>
#include <string_view>
#include <vector>

#include "augment_support/transforms/declaration.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

// What fills a hole: one colour, noise drawn for every pixel ("random"), one
// random colour per hole ("random_uniform"), or the surroundings painted in
// ("inpaint_telea", "inpaint_ns").
class HoleFill {
 public:
  HoleFill() = default;
  // A number, a list of up to four numbers, or one of the names above.
  static HoleFill read(const Json& value, std::string_view name);

  // Fills `holes` of `image`, which the caller owns (changed in place).
  void fill(cv::Mat& image, const std::vector<cv::Rect>& holes) const;

 private:
  enum class Kind { Colour, Random, RandomUniform, InpaintTelea, InpaintNs };
  Kind kind_ = Kind::Colour;
  cv::Scalar colour_;
};

// The "fill" and "fill_mask" parameters of the dropouts (masks are not carried
// here; "fill_mask" is checked and held for read-back).
ParamSpec hole_fill_param();
ParamSpec hole_fill_mask_param();
void check_fill_mask(const Json& value);

// A hole side: whole pixels when both ends are integers, else a fraction of
// the side it is cut from (both ends in (0, 1]).
struct HoleSide {
  Range range{};
  bool fraction = false;
};
HoleSide read_hole_side(const Json& value, std::string_view name);
// A side drawn for a region `pixels` long: at least 1, at most `pixels`.
int draw_hole_side(const HoleSide& side, int pixels);

// A range of counts: two whole numbers, `least` <= low <= high.
std::pair<long long, long long> read_count_range(const Json& value, std::string_view name,
                                                 long long least);

// The holes of the coarse dropouts, read from "num_holes_range",
// "hole_height_range", "hole_width_range", "fill" and "fill_mask".
class CoarseHoles {
 public:
  CoarseHoles() = default;
  explicit CoarseHoles(const Json& params);

  // Those five parameters for a declaration; `region` names what a hole's
  // share is taken of ("image" or "box").
  static std::vector<ParamSpec> params(std::string_view region);

  // Draws the holes of one region (their number, sizes relative to it,
  // places inside it) and adds them to `holes`.
  void draw(const cv::Rect& region, std::vector<cv::Rect>& holes) const;
  const HoleFill& fill() const { return fill_; }

 private:
  long long count_low_ = 1, count_high_ = 2;
  HoleSide height_, width_;
  HoleFill fill_;
};

}  // namespace orvane_data_processing::augment_transforms
