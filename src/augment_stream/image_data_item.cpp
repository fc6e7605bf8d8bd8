/*
 * Wraps one dataset-item JSON record for the augmentation stages. It reads the id, names and sizes
 * under either of two key spellings, and the boxes from the version entries that match a source
 * version. Items built from the same shared pointer read one record, and an item copies it into
 * its own record on its first write (writable_record), so draws of one source never see each
 * other's edits. get_bboxes and update_bboxes both walk boxes_of_version, so a box's position maps
 * back to the entry and annotation it was read from.
 */
#include "augment_stream/image_data_item.hpp"

#include "augment_support/annotation_boxes.hpp"
#include "augment_support/transforms/declaration.hpp"
#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

using augment_transforms::json_type_name;
using platform::is_truthy;

// A static empty array returned by reference where a list is absent, so the reference stays valid
// after the call.
const Json& empty_list() {
  static const Json list = Json::array();
  return list;
}

// "A, else B": the value under `first` when truthy, else the one under
// `second` (null when absent).
const Json& either(const Json& record, std::string_view first, std::string_view second) {
  // A static null returned when neither key exists; it is static because it is returned by
  // reference.
  static const Json absent;
  const Json* value = odp::find_key(record, first);
  // The first key wins only when is_truthy accepts its value; a falsy value such as null or 0
  // falls through to the second key.
  if (value != nullptr && is_truthy(*value)) return *value;
  value = odp::find_key(record, second);
  return value != nullptr ? *value : absent;
}

// Strings are kept as they are and null becomes empty; any other value, such as a numeric id 42,
// becomes its to_text form.
std::string text_field(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return odp::to_text(value);
}

// Uses the same preference as either(): versionInfo when truthy, else version_info, else a null
// pointer.
const Json* version_list(const Json& record) {
  const Json* list = odp::find_key(record, "versionInfo");
  if (list != nullptr && is_truthy(*list)) return list;
  return odp::find_key(record, "version_info");
}

// Where one box of a version was read, and the box as handed out.
struct SourcedBox {
  // Index into the version list; update_bboxes uses it to find which entry a box belongs to.
  std::size_t entry;
  // Index into that entry's annotation list, handed to write_boxes_by_source so the box returns to
  // its own annotation.
  std::size_t annotation;
  Json box;
};

// Numbers and booleans compare as doubles. Anything else raises a TypeError worded like a failed
// '>' against an int.
double comparable(const Json& value) {
  if (value.is_number() || value.is_boolean()) return value.get<double>();
  throw odp::TypeError("'>' not supported between instances of '" + json_type_name(value) +
                       "' and 'int'");
}

// The size value as handed out: raised to MIN_DIM, its own value otherwise.
Json at_least_min_dim(const Json& value) {
  // A value below MIN_DIM is replaced by MIN_DIM. A value at or above it keeps its original JSON
  // value and type.
  return comparable(value) < ImageDataItem::MIN_DIM ? Json(ImageDataItem::MIN_DIM) : value;
}

const Json& entry_annotations(const Json& entry) {
  const Json* annotations = odp::find_key(entry, "annotation");
  return annotations != nullptr ? *annotations : empty_list();
}

// An entry that is not an object raises instead of being skipped. A version that is absent or not
// a string never matches.
bool is_entry_of(const Json& entry, std::string_view version) {
  if (!entry.is_object()) {
    throw odp::TypeError("version entries must be objects, not " + json_type_name(entry));
  }
  const Json* value = odp::find_key(entry, "version");
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == version;
}

// The boxes get_bboxes hands out, in order, with where each came from.
std::vector<SourcedBox> boxes_of_version(const Json& versions, std::string_view version) {
  if (!versions.is_array()) {
    throw odp::TypeError("version info must be a list, not " + json_type_name(versions));
  }
  std::vector<SourcedBox> boxes;
  // Boxes are collected in entry order, then annotation order, and this is the order position tags
  // refer to. For example, two matching entries with 2 and 3 kept boxes give positions 0–1 and
  // 2–4.
  for (std::size_t e = 0; e < versions.size(); ++e) {
    const Json& entry = versions[e];
    if (!is_entry_of(entry, version)) continue;
    const Json& annotations = entry_annotations(entry);
    if (!is_truthy(annotations)) continue;
    if (!annotations.is_array()) {
      throw odp::TypeError("annotations must be a list, not " + json_type_name(annotations));
    }
    for (std::size_t a = 0; a < annotations.size(); ++a) {
      const Json* box = odp::find_key(annotations[a], "bbox");
      // Annotations without a truthy bbox are skipped silently, but a bbox with the wrong shape
      // aborts the whole read.
      if (box == nullptr || !is_truthy(*box)) continue;
      if (!box->is_array() || box->size() != 4) {
        throw odp::ValueError("a box must hold four values: " + odp::to_text(*box));
      }
      const Json& width = (*box)[2];
      const Json& height = (*box)[3];
      // Boxes whose width or height is not positive are dropped, so positions count only the kept
      // boxes. The test uses the raw value, before it is raised to MIN_DIM.
      if (!(comparable(width) > 0) || !(comparable(height) > 0)) continue;
      boxes.push_back(
          {e, a,
           Json::array({(*box)[0], (*box)[1], at_least_min_dim(width), at_least_min_dim(height)})});
    }
  }
  return boxes;
}

// Python-style shape text, or "None" for an empty image; used only in the debug log.
std::string shape_text(const cv::Mat& image) {
  if (image.empty()) return "None";
  return "(" + std::to_string(image.rows) + ", " + std::to_string(image.cols) + ", " +
         std::to_string(image.channels()) + ")";
}

}  // namespace

// The shared record is only read. owned_ stays null until the first write, so the record is copied
// only if this item changes it.
ImageDataItem::ImageDataItem(std::shared_ptr<const Json> record) : record_(std::move(record)) {
  if (record_ == nullptr || !record_->is_object()) {
    throw odp::TypeError("a dataset item must be an object");
  }
  read_fields();
}

ImageDataItem::ImageDataItem(Json record) {
  if (!record.is_object()) {
    throw odp::TypeError("a dataset item must be an object, not " + json_type_name(record));
  }
  // An item built from a value owns its record from the start, so its writes never copy.
  owned_ = std::make_shared<Json>(std::move(record));
  record_ = owned_;
  read_fields();
}

// Caches the scalar fields. Height, width and area keep their JSON form (null when absent), so a
// change must go through update_dimensions to keep the cache and the record in step.
void ImageDataItem::read_fields() {
  const Json& record = *record_;
  id_ = text_field(either(record, "ID", "_id"));
  dataset_id_ = text_field(either(record, "DatasetID", "_idDataset"));
  file_location_ = text_field(either(record, "FileLocation", "fileLocation"));
  file_name_ = text_field(either(record, "FileName", "filename"));
  height_ = either(record, "Height", "height");
  width_ = either(record, "Width", "width");
  area_ = either(record, "Area", "area");
}

const Json& ImageDataItem::version_info() const {
  const Json* list = version_list(*record_);
  return list != nullptr ? *list : empty_list();
}

// Copy-on-write: the first write clones the shared record and points record_ at the clone, so
// other items over the same record are unaffected.
Json& ImageDataItem::writable_record() {
  if (owned_ == nullptr) {
    owned_ = std::make_shared<Json>(*record_);
    record_ = owned_;
  }
  return *owned_;
}

// Mirrors version_list on the writable record. It forces the copy even when no list exists and
// null is returned.
Json* ImageDataItem::writable_version_info() {
  Json& record = writable_record();
  const auto list = record.find("versionInfo");
  if (list != record.end() && is_truthy(*list)) return &*list;
  const auto fallback = record.find("version_info");
  return fallback != record.end() ? &*fallback : nullptr;
}

// Hands out the writable record, so even a read through this method copies a shared record.
Json& ImageDataItem::get_json_data() {
  return writable_record();
}

// Only the boxes are returned; update_bboxes recomputes where each came from out of the same
// version list.
Json ImageDataItem::get_bboxes(std::string_view source_version) const {
  Json boxes = Json::array();
  for (SourcedBox& sourced : boxes_of_version(version_info(), source_version)) {
    boxes.push_back(std::move(sourced.box));
  }
  odp::log_debug("Extracted bounding boxes: %s", boxes);
  return boxes;
}

void ImageDataItem::update_bboxes(const Json& new_bboxes, std::string_view source_version) {
  if (!new_bboxes.is_array()) {
    throw odp::TypeError("new boxes must be a list, not " + json_type_name(new_bboxes));
  }
  Json* versions = writable_version_info();
  const std::vector<SourcedBox> sourced =
      versions != nullptr ? boxes_of_version(*versions, source_version) : std::vector<SourcedBox>{};
  // Each new box's source tag is checked against the number of boxes read before anything is
  // written, so a bad tag leaves the record untouched.
  std::vector<std::size_t> positions;  // what each new box names, checked before any write
  positions.reserve(new_bboxes.size());
  for (const Json& box : new_bboxes) {
    positions.push_back(augment_support::box_source_tag(box, sourced.size()));
  }
  // With no version list the tags are still checked, but there is nothing to write.
  if (versions == nullptr) return;

  // Every matching entry gets the boxes read from it, tagged relative to its
  // first box, and loses the annotations whose boxes are gone.
  std::size_t first = 0;
  // first counts the boxes already consumed. Each matching entry with annotations owns the next
  // run of boxes read from it, so an entry whose boxes were all dropped owns an empty run.
  for (std::size_t e = 0; e < versions->size(); ++e) {
    Json& entry = (*versions)[e];
    if (!is_entry_of(entry, source_version) || !is_truthy(entry_annotations(entry))) continue;
    std::vector<std::size_t> sources;
    for (std::size_t i = first; i < sourced.size() && sourced[i].entry == e; ++i) {
      sources.push_back(sourced[i].annotation);
    }
    const std::size_t end = first + sources.size();
    Json boxes = Json::array();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      // New boxes tagged within this entry's run are kept and retagged relative to it; for
      // example, tag 3 in the run 2–4 becomes 1.
      if (positions[i] < first || positions[i] >= end) continue;
      Json& box = boxes.emplace_back(new_bboxes[i]);
      box[4] = positions[i] - first;
    }
    // Gets the entry's annotation list, the retagged boxes, and the annotation index behind each
    // position in the run.
    augment_support::write_boxes_by_source(entry["annotation"], boxes, sources);
    // The level check skips building the four-value arrays when debug logging is off.
    if (spdlog::should_log(spdlog::level::debug)) {
      for (const Json& box : boxes) {
        odp::log_debug("Updated bbox for version %s: %s", source_version,
                       Json::array({box[0], box[1], box[2], box[3]}));
      }
    }
    first = end;
  }
}

void ImageDataItem::update_dimensions(int new_height, int new_width) {
  Json& record = writable_record();
  // The area is computed in double, so a large size cannot overflow int; 480 by 640 gives 307200.
  const double area = static_cast<double>(new_height) * static_cast<double>(new_width);
  // Only the lower-case keys are written, and the cached fields are set to the same values.
  record["height"] = new_height;
  record["width"] = new_width;
  record["area"] = area;
  height_ = new_height;
  width_ = new_width;
  area_ = area;
}

ImageDataItem ImageDataItem::create_augmented_copy() const {
  // A deep copy of the record gets the "aug_" prefix under the lower-case filename key, so the new
  // item owns an independent record.
  Json record = *record_;
  record["filename"] = "aug_" + file_name_;
  ImageDataItem copy(std::move(record));
  // cv::Mat assignment shares pixel data, which is why the augmentation stage clones the source
  // before editing and releases the copy's image.
  copy.image = image;
  copy.augmented_image = augmented_image;
  copy.upload_url = upload_url;
  copy.applied_chain_index = applied_chain_index;
  copy.applied_augmentations = applied_augmentations;
  if (spdlog::should_log(spdlog::level::debug)) {
    // The upload URL and the file location are redacted before they reach the log.
    odp::log_debug("augmented copy upload url: %s",
                   copy.upload_url ? odp::redact_url(*copy.upload_url) : std::string("None"));
    odp::log_debug("augmented copy image shape: %s", shape_text(copy.augmented_image));
    odp::log_debug("augmented copy id: %s", copy.id());
    odp::log_debug("augmented copy file name: %s", copy.file_name());
    odp::log_debug("augmented copy file location: %s", odp::redact_url(copy.file_location()));
    odp::log_debug("augmented copy dataset id: %s", copy.dataset_id());
    odp::log_debug("augmented copy applied chain index: %s", copy.applied_chain_index);
    odp::log_debug("augmented copy applied augmentations: %s", Json(copy.applied_augmentations));
  }
  return copy;
}

}  // namespace orvane_data_processing::augment_stream
