/*
 * Runs a list of transforms over one image while carrying COCO boxes and their labels. Boxes are
 * parsed into corner form, and a TrackedBox keeps each box's parsed value and input index. Each
 * transform is applied with its own probability, and after every applied transform the boxes are
 * clipped to the current image, with empty ones removed in step with the tracking list. Surviving
 * boxes are mapped back through their indices, and unmoved ones reuse the caller's JSON.
 */
#include "augment_support/transforms/compose.hpp"

#include <algorithm>
#include <cmath>

#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_transforms {

namespace {

struct TrackedBox {
  Box original;
  std::size_t source = 0;  // index in the caller's list
};

Box read_coco_box(const Json& value) {
  if (!value.is_array()) {
    throw odp::TypeError("a box must be a list [x, y, width, height], got " +
                         json_type_name(value));
  }
  // Entries past the fourth are accepted here and copied onto rebuilt boxes at output.
  if (value.size() < 4) {
    throw odp::ValueError("a box needs at least 4 values [x, y, width, height], got " +
                          odp::to_text(value));
  }
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (!value[i].is_number() || value[i].is_boolean()) {
      throw odp::TypeError("box values must be numbers, got " + odp::to_text(value));
    }
    v[i] = value[i].get<double>();
    if (!std::isfinite(v[i]))
      throw odp::ValueError("box values must be finite, got " + odp::to_text(value));
  }
  // Corner form: [10, 20, 30, 40] becomes x 10..40, y 20..60.
  return {v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

// Clips every box to the image and drops those left without area, keeping
// `tracked` aligned.
void clip_and_filter(std::vector<Box>& boxes, std::vector<TrackedBox>& tracked, int cols,
                     int rows) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    Box b = boxes[i];
    b.x_min = std::clamp(b.x_min, 0.0, static_cast<double>(cols));
    b.x_max = std::clamp(b.x_max, 0.0, static_cast<double>(cols));
    b.y_min = std::clamp(b.y_min, 0.0, static_cast<double>(rows));
    b.y_max = std::clamp(b.y_max, 0.0, static_cast<double>(rows));
    // A box with no width or height after clamping is dropped: x from -8 to -2 clamps to 0..0.
    if (!(b.x_max > b.x_min && b.y_max > b.y_min)) continue;
    // Compacting in place keeps the order, and tracked moves in step, so index i in both still
    // refers to the same input box.
    boxes[kept] = b;
    tracked[kept] = tracked[i];
    ++kept;
  }
  boxes.resize(kept);
  tracked.resize(kept);
}

bool same_box(const Box& a, const Box& b) {
  return a.x_min == b.x_min && a.y_min == b.y_min && a.x_max == b.x_max && a.y_max == b.y_max;
}

}  // namespace

Compose::Compose(std::vector<std::unique_ptr<Transform>> transforms, BboxParams bbox_params)
    : transforms_(std::move(transforms)), bbox_params_(std::move(bbox_params)) {
  if (bbox_params_.format != "coco") {
    throw odp::ValueError("unsupported box format '" + bbox_params_.format +
                          "': only 'coco' is carried");
  }
  if (bbox_params_.label_fields.size() > 1) {
    throw odp::ValueError("the composing step carries at most one label field");
  }
  for (const auto& transform : transforms_) {
    if (!transform) throw odp::ValueError("Compose received an empty transform");
  }
}

ComposeResult Compose::operator()(const cv::Mat& image, const Json& bboxes,
                                  const Json& labels) const {
  require_list_argument(bboxes, "bboxes");
  const bool has_labels = !bbox_params_.label_fields.empty();
  // Labels are checked only when a label field is configured; otherwise the labels argument is
  // ignored and result.labels stays empty.
  if (has_labels) {
    const std::string& field = bbox_params_.label_fields.front();
    require_list_argument(labels, field);
    if (labels.size() != bboxes.size()) {
      throw odp::ValueError("the label field '" + field + "' holds " +
                            std::to_string(labels.size()) + " labels for " +
                            std::to_string(bboxes.size()) + " boxes");
    }
  }

  std::vector<Box> boxes;
  std::vector<TrackedBox> tracked;
  boxes.reserve(bboxes.size());
  tracked.reserve(bboxes.size());
  for (std::size_t i = 0; i < bboxes.size(); ++i) {
    const Box box = read_coco_box(bboxes[i]);
    boxes.push_back(box);
    tracked.push_back({box, i});
  }

  cv::Mat current = image;
  bool changed = false;
  // Clipping happens before any transform, so a box that starts partly outside the image is
  // already changed and comes back as four floats even if no transform runs.
  clip_and_filter(boxes, tracked, image.cols, image.rows);
  for (const auto& transform : transforms_) {
    if (!odp::random_source().chance(transform->p())) continue;
    current = transform->apply(current, boxes);
    changed = true;
    // Checked before clipping: a transform may move boxes but not add or remove them, since only
    // clip_and_filter keeps tracked aligned.
    if (boxes.size() != tracked.size()) {
      throw odp::ValueError(transform->class_name() + " changed the number of boxes");
    }
    clip_and_filter(boxes, tracked, current.cols, current.rows);
  }

  ComposeResult result;
  // When no transform ran, current is the caller's image, so a clone keeps the result from sharing
  // its pixels.
  result.image = changed ? current : image.clone();
  result.bboxes = Json::array();
  result.labels = Json::array();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Json& source = bboxes[tracked[i].source];
    // The comparison is exact, so any clip or move, however small, switches to the rebuilt float
    // form.
    if (same_box(boxes[i], tracked[i].original)) {
      result.bboxes.push_back(source);
    } else {
      const Box& b = boxes[i];
      // Back to COCO form: x 10..40, y 20..60 gives [10, 20, 30, 40].
      Json moved = Json::array({b.x_min, b.y_min, b.x_max - b.x_min, b.y_max - b.y_min});
      for (std::size_t k = 4; k < source.size(); ++k) moved.push_back(source[k]);
      result.bboxes.push_back(std::move(moved));
    }
    if (has_labels) result.labels.push_back(labels[tracked[i].source]);
  }
  return result;
}

const Transform& Compose::operator[](std::size_t index) const {
  if (index >= transforms_.size()) throw odp::IndexError("list index out of range");
  return *transforms_[index];
}

std::string Compose::repr() const {
  std::string text = "Compose([";
  for (std::size_t i = 0; i < transforms_.size(); ++i) {
    if (i > 0) text += ", ";
    text += transforms_[i]->repr();
  }
  Json fields = Json::array();
  for (const auto& field : bbox_params_.label_fields) fields.push_back(field);
  Json params = Json::object();
  params["format"] = bbox_params_.format;
  params["label_fields"] = fields;
  return text + "], bbox_params=" + odp::to_repr(params) + ")";
}

Compose compose_with_coco_boxes(std::unique_ptr<Transform> transform) {
  std::vector<std::unique_ptr<Transform>> transforms;
  transforms.push_back(std::move(transform));
  return Compose(std::move(transforms), BboxParams{"coco", {"class_labels"}});
}

}  // namespace orvane_data_processing::augment_transforms
