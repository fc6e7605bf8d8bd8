/*
 * Provides the helpers the strategies share: counting boxes and making one placeholder label per
 * box, running a composition, checking its boxes, filtering zero-area boxes, logging and packing a
 * result. apply_composition chains them in a fixed order: labels are counted and made, the
 * composition runs, its boxes are optionally checked, the message is logged, and the image and
 * boxes are packed with their size.
 */
#include "augment_support/strategy_base.hpp"

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_support {

AugmentResult make_result(cv::Mat image, Json bboxes) {
  AugmentResult result;
  // Rows and columns are read before the move, because a moved-from Mat is left empty.
  result.height = image.rows;
  result.width = image.cols;
  result.image = std::move(image);
  result.bboxes = std::move(bboxes);
  return result;
}

std::size_t box_count(const Json& bboxes) {
  if (bboxes.is_array() || bboxes.is_object()) return bboxes.size();
  // A string counts its characters, as Python's len() does. A bboxes value of "abc" would get 3
  // labels.
  if (bboxes.is_string()) return bboxes.get_ref<const std::string&>().size();
  throw odp::TypeError("object of type '" + augment_transforms::json_type_name(bboxes) +
                       "' has no len()");
}

// A count of 0 gives an empty array, not null.
Json placeholder_labels(std::size_t count, const Json& label) {
  Json labels = Json::array();
  for (std::size_t i = 0; i < count; ++i) labels.push_back(label);
  return labels;
}

namespace {

bool positive(const Json& value) {
  // A boolean counts as a number, as in Python: true passes as above zero and false does not.
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_number()) {
    throw odp::TypeError("'>' not supported between instances of '" +
                         augment_transforms::json_type_name(value) + "' and 'int'");
  }
  // Compared as a double, so 0.0001 is kept while 0 and negative values are dropped.
  return value.get<double>() > 0;
}

}  // namespace

Json boxes_with_area(const Json& bboxes) {
  Json kept = Json::array();
  for (const Json& box : bboxes) {
    if (!box.is_array()) {
      throw odp::TypeError("'" + augment_transforms::json_type_name(box) +
                           "' object is not subscriptable");
    }
    if (box.size() < 4) throw odp::IndexError("list index out of range");
    // Only the width (index 2) and height (index 3) are tested; x and y may be anything. For
    // example, [10, 20, 0, 5] is dropped, and [10, 20, 3, 5] is kept whole.
    if (positive(box[2]) && positive(box[3])) kept.push_back(box);
  }
  return kept;
}

void require_box_list_result(const Json& boxes) {
  // Null is accepted alongside a list; objects, strings and numbers are rejected.
  if (!boxes.is_array() && !boxes.is_null()) {
    throw odp::TypeError("type of the composed boxes must be list or None; got " +
                         augment_transforms::json_type_name(boxes) + " instead");
  }
}

void log_strategy(const std::string& message) {
  odp::log_debug("%s", message);
}

augment_transforms::ComposeResult run_composition(const augment_transforms::Compose& transform,
                                                  const cv::Mat& image, const Json& bboxes,
                                                  const Json& label) {
  // The labels are made before the call, so a bboxes value without a length fails before the
  // transform runs.
  const Json labels = placeholder_labels(box_count(bboxes), label);
  return transform(image, bboxes, labels);
}

void pass_on(Json& keywords, const augment_transforms::BoundArguments& bound,
             std::initializer_list<const char*> names) {
  for (const char* name : names) keywords[name] = bound[name];
}

AugmentResult apply_composition(const augment_transforms::Compose& transform, const cv::Mat& image,
                                const Json& bboxes, const Json& label, ResultBoxes result_boxes,
                                const std::function<std::string()>& message) {
  auto result = run_composition(transform, image, bboxes, label);
  // The check comes before the log line, so a failed check writes no debug output.
  if (result_boxes == ResultBoxes::ListOrNull) require_box_list_result(result.bboxes);
  // The message is composed only after the composition, so it may read state the transform set
  // during the call.
  log_strategy(message());
  return make_result(std::move(result.image), std::move(result.bboxes));
}

}  // namespace orvane_data_processing::augment_support
