#pragma once
// The transform interface of the augmentation library. A transform is built
// from keyword parameters (a Json record) checked against its declaration,
// holds them for read-back, and changes one RGB image per call, drawing its
// random values anew each time. Geometric transforms move the boxes with the
// image; pixel-level ones leave them alone. Transforms keep no state between
// calls, so one object may serve several threads at once.

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "augment_support/transforms/declaration.hpp"
#include "augment_support/transforms/param_readers.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_transforms {

// A parameter read back under a name the transform does not hold.
class AttributeError : public Error {
 public:
  using Error::Error;
};

// A box in pixel corners; the composing step converts from and to COCO.
struct Box {
  double x_min = 0;
  double y_min = 0;
  double x_max = 0;
  double y_max = 0;
};

class Transform {
 public:
  virtual ~Transform() = default;
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  const std::string& class_name() const { return class_name_; }
  // Probability that a call of the composing step applies this transform.
  double p() const { return p_; }
  // Every parameter as the transform holds it, in declaration order.
  const Json& params() const { return params_; }
  // One held parameter; AttributeError when the transform has no such one.
  const Json& param(std::string_view name) const;
  // "Name(key=value, ..., p=1.0)" with values in their quoted text form.
  std::string repr() const;

  // Changes `image` (never modified in place) and moves `boxes` when the
  // transform changes the geometry. Returns the new image.
  virtual cv::Mat apply(const cv::Mat& image, std::vector<Box>& boxes) const = 0;

 protected:
  Transform(const Declaration& declaration, const Json& keywords);
  // Replaces the held form of a parameter after normalising it.
  void hold(std::string_view name, Json value);
  // Reads the limit parameter `name` (a number x standing for [-x, x]),
  // refuses a reversed range and holds the normalised list.
  Range read_ordered_limit(std::string_view name);
  // True when the caller gave the keyword `name` (not just its default).
  bool was_given(std::string_view name) const;
  // Some ranges also come as two keywords, one per end (null when not
  // given). An end given that way replaces that end of the list parameter
  // `range`, which then holds the merged list; giving the list as well is a
  // ValueError.
  void merge_range_ends(std::string_view range, std::string_view lower, std::string_view upper);
  // Reads the range parameter `name` ([low, high], or one number x standing
  // for [single_low, x], or for [x, x] without `single_low`), refuses a
  // reversed range and holds the normalised list.
  Range read_ordered_range(std::string_view name, std::optional<double> single_low = {});

 private:
  std::string class_name_;
  Json params_;
  std::vector<std::string> given_;
  double p_ = 1.0;
};

// Throws ValueError unless `image` is a non-empty 8-bit image with 1 or 3
// channels (`allow_gray`) or exactly 3.
void require_rgb_image(const cv::Mat& image, std::string_view transform, bool allow_gray = false);

}  // namespace orvane_data_processing::augment_transforms
