/*
 * Carries augmented boxes back into their annotations by the tag each box holds rather than by its
 * position. tag_boxes_with_positions appends the tags before augmentation, and box_source_tag
 * reads them back. write_boxes_by_source first type-checks the annotations and lets targets_of
 * validate every returned box, so no annotation changes when any check fails. Only then does
 * write_box fill each target, after which annotations whose box never came back are dropped.
 */
#include "augment_support/annotation_boxes.hpp"

#include "core/errors.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_support {

namespace {

// The fifth value of a box, after x, y, width and height.
constexpr std::size_t kTag = 4;

// The annotation index each box is bound for, checked in full before any
// annotation changes.
std::vector<std::size_t> targets_of(const Json& annotations, const Json& boxes,
                                    const std::vector<std::size_t>& sources) {
  if (!boxes.is_array()) throw odp::ValueError("augmented boxes must be a list");
  std::vector<std::size_t> targets;
  targets.reserve(boxes.size());
  // Marks annotations already claimed, so a duplicate tag or two tags mapping to one source is
  // caught.
  std::vector<bool> taken(annotations.size(), false);
  for (const Json& box : boxes) {
    // box_source_tag runs first and guarantees a list of at least five values, so reading
    // box[0..3] below stays in bounds.
    const std::size_t target = sources[box_source_tag(box, sources.size())];
    for (std::size_t i = 0; i < 4; ++i) {
      if (!box[i].is_number()) {  // booleans are not numbers here
        throw odp::ValueError("augmented box with a value that is not a number: " +
                              odp::to_text(box));
      }
    }
    // sources[t] may hold any index, so the annotation it names is checked on its own.
    if (target >= annotations.size()) {
      throw odp::ValueError("box source " + std::to_string(target) + " is not an annotation of " +
                            std::to_string(annotations.size()));
    }
    if (taken[target]) {
      throw odp::ValueError("two augmented boxes for annotation " + std::to_string(target));
    }
    taken[target] = true;
    targets.push_back(target);
  }
  return targets;
}

// Relies on targets_of having validated the box. Example: [10, 20, 30, 40, t] gives bbox [10, 20,
// 30, 40], area 1200 and center [25, 40]. The bbox copies the original JSON values, while the
// derived fields are doubles.
void write_box(Json& annotation, const Json& box) {
  const double x = box[0].get<double>();
  const double y = box[1].get<double>();
  const double width = box[2].get<double>();
  const double height = box[3].get<double>();
  annotation["bbox"] = Json::array({box[0], box[1], box[2], box[3]});
  if (annotation.contains("width")) annotation["width"] = width;
  if (annotation.contains("height")) annotation["height"] = height;
  if (annotation.contains("area")) annotation["area"] = width * height;
  const auto center = annotation.find("center");
  // A center of any other shape is left as it is.
  if (center != annotation.end() && center->is_array() && center->size() == 2) {
    *center = Json::array({x + width / 2.0, y + height / 2.0});
  }
}

}  // namespace

std::size_t box_source_tag(const Json& box, std::size_t tag_count) {
  const Json* tag = box.is_array() && box.size() > kTag ? &box[kTag] : nullptr;
  // The sign test comes before the unsigned read, so that read only sees a non-negative value.
  if (tag == nullptr || !tag->is_number_integer() || tag->get<std::int64_t>() < 0 ||
      tag->get<std::uint64_t>() >= tag_count) {
    throw odp::ValueError("augmented box without a known source tag: " + odp::to_text(box));
  }
  return tag->get<std::size_t>();
}

void tag_boxes_with_positions(Json& boxes) {
  if (!boxes.is_array()) throw odp::TypeError("boxes must be a list");
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!boxes[i].is_array()) throw odp::TypeError("every box must be a list");
    // The tag is the box's position, which is why sources[i] must describe boxes[i].
    boxes[i].push_back(i);
  }
}

void write_boxes_by_source(Json& annotations, const Json& boxes,
                           const std::vector<std::size_t>& sources) {
  // Type checks and targets_of both finish before the first write, keeping the whole call
  // all-or-nothing.
  if (!annotations.is_array()) throw odp::TypeError("annotations must be a list");
  for (const Json& annotation : annotations) {
    if (!annotation.is_object()) throw odp::TypeError("every annotation must be an object");
  }
  const std::vector<std::size_t> targets = targets_of(annotations, boxes, sources);

  std::vector<bool> written(annotations.size(), false);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    write_box(annotations[targets[i]], boxes[i]);
    written[targets[i]] = true;
  }
  Json kept = Json::array();
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const Json* box = odp::find_key(annotations[i], "bbox");
    // Example: A and C hold a bbox and B has none, and a box returns only for C. The result is [B,
    // C], because A lost its box.
    const bool lost_its_box = !written[i] && box != nullptr && platform::is_truthy(*box);
    if (!lost_its_box) kept.push_back(std::move(annotations[i]));
  }
  annotations = std::move(kept);
}

}  // namespace orvane_data_processing::augment_support
