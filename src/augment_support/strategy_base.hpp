#pragma once
// The strategy contract. A strategy is built per use from keyword (or
// positional) parameters checked against its class declaration, changes one
// RGB image in `apply` and carries its COCO boxes along. Strategies keep no
// state between calls and catch nothing: every error reaches the caller.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <string_view>

#include "augment_support/transforms/compose.hpp"
#include "augment_support/transforms/declaration.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_support {

using augment_transforms::CallArgs;
using augment_transforms::Declaration;
using augment_transforms::kwargs;
using augment_transforms::ParamKind;

// What `apply` returns: the new image, its rows and columns (always read
// from the new image) and the boxes after the change.
struct AugmentResult {
  cv::Mat image;
  int height = 0;
  int width = 0;
  Json bboxes;
};

class ImageAugmentationStrategy {
 public:
  virtual ~ImageAugmentationStrategy() = default;
  // `bbox_format` is accepted and ignored: boxes are always COCO
  // [x, y, width, height] in pixels.
  virtual AugmentResult apply(const cv::Mat& image, Json bboxes,
                              std::string_view bbox_format = "coco") const = 0;
};

// The result of `apply`, with height and width read from `image`.
AugmentResult make_result(cv::Mat image, Json bboxes);

// The number of entries of a box collection; a value without a length
// (null, a number, a boolean) fails with a TypeError.
std::size_t box_count(const Json& bboxes);

// `count` copies of `label`: the placeholder labels of the composing step.
Json placeholder_labels(std::size_t count, const Json& label);

// The boxes whose width and height are both above zero, in their order.
// IndexError for a box of fewer than four values, TypeError for a width or
// height that is not a number.
Json boxes_with_area(const Json& bboxes);

// The composed boxes stored back into a list-typed `bboxes` must be a list
// or null; TypeError otherwise.
void require_box_list_result(const Json& boxes);

// Writes one debug line of a strategy (the text is composed by the caller).
void log_strategy(const std::string& message);

// The composition of one transform of type T built from `keywords`, with
// COCO boxes and the label field "class_labels".
template <typename T>
std::unique_ptr<augment_transforms::Compose> compose_of(const Json& keywords) {
  return std::make_unique<augment_transforms::Compose>(
      augment_transforms::compose_with_coco_boxes(std::make_unique<T>(keywords)));
}

// Calls the composition with `bboxes` as given and one `label` per entry.
augment_transforms::ComposeResult run_composition(const augment_transforms::Compose& transform,
                                                  const cv::Mat& image, const Json& bboxes,
                                                  const Json& label);

// Appends to `keywords` the bound values of `names`, in that order and under
// the same names: the parameters a strategy hands on to its transform as
// they came.
void pass_on(Json& keywords, const augment_transforms::BoundArguments& bound,
             std::initializer_list<const char*> names);

// Whether the composed boxes go back into a list-typed `bboxes` and must
// therefore be a list or null.
enum class ResultBoxes { AsGiven, ListOrNull };

// The body that most wrapping strategies share: runs the composition with
// one `label` per box, checks the composed boxes when asked, then writes the
// debug line `message` composes (after the call, so it may read the
// transform) and returns the result.
AugmentResult apply_composition(const augment_transforms::Compose& transform, const cv::Mat& image,
                                const Json& bboxes, const Json& label, ResultBoxes result_boxes,
                                const std::function<std::string()>& message);

}  // namespace orvane_data_processing::augment_support
