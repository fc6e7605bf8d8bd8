/*
 * Reads one COCO image annotation file into per-image records stored in `details` under the key
 * "<split>/<file_name text>". read_coco_text parses the text and builds an image table by id with
 * one key per image position, plus a category id-to-name map (read_categories). group_annotations
 * then turns each annotation into a record with read_annotation and groups it under the key of the
 * image it names. Each group is moved into a shared const vector, so every image record with that
 * key points at one list, and images without annotations share one empty list. A missing or falsy
 * image list logs an error and stores nothing; absent category or annotation lists count as empty.
 */
#include "format_readers/coco_import/coco_file.hpp"

#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "format_readers/common/value_conversions.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::coco_import {
namespace {

using format_readers::CocoIdKey;
using format_readers::CocoIdKeyHash;
using format_readers::element_as_float;
using format_readers::element_id_key;
using simdjson::dom::element;
using simdjson::dom::element_type;

using format_readers::array_of;
using format_readers::object_of;

// The fields of an annotation that the record reads, found in one pass.
struct AnnotationFields {
  // Each optional stays empty when its key is absent; a key repeated in the object keeps its last
  // value.
  std::optional<element> image_id, bbox, segmentation, iscrowd, confidence, area, category_id;

  explicit AnnotationFields(simdjson::dom::object annotation) {
    // One walk over the members instead of a lookup per key; keys not listed here are ignored.
    for (const auto field : annotation) {
      const std::string_view key = field.key;
      if (key == "image_id") {
        image_id = field.value;
      } else if (key == "bbox") {
        bbox = field.value;
      } else if (key == "segmentation") {
        segmentation = field.value;
      } else if (key == "iscrowd") {
        iscrowd = field.value;
      } else if (key == "confidence") {
        confidence = field.value;
      } else if (key == "area") {
        area = field.value;
      } else if (key == "category_id") {
        category_id = field.value;
      }
    }
  }
};

using CategoryMap = std::unordered_map<CocoIdKey, std::string, CocoIdKeyHash>;

// A later category with the same id replaces the earlier name.
CategoryMap read_categories(const std::vector<element>& categories) {
  CategoryMap names;
  for (const element category : categories) {
    if (category.type() != element_type::OBJECT) continue;
    std::optional<element> id;
    std::optional<element> name;
    for (const auto field : object_of(category)) {
      if (field.key == "id") id = field.value;
      if (field.key == "name") name = field.value;
    }
    if (!id) continue;
    // A nameless category is left out, so annotations that point at it fall back to "Unknown".
    if (!name) {
      log_warning("Category %s has no name and is skipped",
                  escape_unprintable(format_readers::element_text_form(*id)));
      continue;
    }
    names.insert_or_assign(element_id_key(*id), format_readers::element_text_form(*name));
  }
  return names;
}

// Numbers and booleans become floats; strings, null, lists and objects become 0.
Json crowd_flag(element flag) {
  switch (flag.type()) {
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
    case element_type::BOOL:
      return element_as_float(flag);
    default:
      return 0;
  }
}

// The annotation's record; nullopt for one passed over silently (its box
// does not hold four numbers). Throws what drops it with a log line.
std::optional<CocoAnnotation> read_annotation(const AnnotationFields& fields,
                                              const CategoryMap& categories) {
  std::vector<double> box;
  if (fields.bbox) {
    // A bbox that is present but not a list throws, and group_annotations logs it and drops the
    // annotation; an absent bbox leaves `box` empty and returns nullopt below without a log.
    if (fields.bbox->type() != element_type::ARRAY) {
      throw TypeError("bbox must be a list, not '" +
                      std::string(format_readers::element_kind_name(*fields.bbox)) + "'");
    }
    // element_as_float throws on anything that is not a number, so one bad coordinate drops the
    // annotation.
    for (const element value : array_of(*fields.bbox)) {
      box.push_back(element_as_float(value));
    }
  }
  // A box such as [10, 20, 30], or one with five numbers, is skipped silently.
  if (box.size() != 4) return std::nullopt;

  CocoAnnotation record;
  record.bbox = {box[0], box[1], box[2], box[3]};
  // Derived before the file's own area is read further down, which then replaces the computed
  // area.
  record.box = format_readers::calculate_bbox_properties(record.bbox);
  // Generated only once the box check has passed, so skipped annotations take no id.
  record.id = generate_short_uuid();
  if (fields.segmentation) {
    // Polygons must be numbers throughout; the record's float polygons are
    // derived from the raw value when it is written.
    for (const element polygon : format_readers::element_items(*fields.segmentation)) {
      // Only list items are checked as numbers; other items pass through unchanged in the raw
      // value stored below.
      if (polygon.type() != element_type::ARRAY) continue;
      for (const element coordinate : array_of(polygon)) {
        element_as_float(coordinate);
      }
    }
    record.masks = format_readers::to_json(*fields.segmentation);
  } else {
    record.masks = Json::array();
  }
  record.is_crowd = Json::array();
  // Absent gives [0.0]; a list gives one flag per element, e.g. [1, "x"] becomes [1.0, 0]; a
  // scalar gives a single flag.
  if (!fields.iscrowd) {
    record.is_crowd.push_back(0.0);
  } else if (fields.iscrowd->type() == element_type::ARRAY) {
    for (const element flag : array_of(*fields.iscrowd)) {
      record.is_crowd.push_back(crowd_flag(flag));
    }
  } else {
    record.is_crowd.push_back(crowd_flag(*fields.iscrowd));
  }
  if (fields.confidence) record.confidence = element_as_float(*fields.confidence);
  if (fields.area) record.box.area = element_as_float(*fields.area);
  // Kept when there is no category_id or its id is not in the map.
  record.category = "Unknown";
  if (fields.category_id) {
    const auto found = categories.find(element_id_key(*fields.category_id));
    if (found != categories.end()) record.category = found->second;
  }
  return record;
}

using AnnotationGroups = std::unordered_map<std::string_view, std::vector<CocoAnnotation>>;

// The file's annotations grouped by the key of their image. One bad
// annotation drops only itself.
AnnotationGroups group_annotations(
    const std::vector<element>& annotations,
    const std::unordered_map<CocoIdKey, std::size_t, CocoIdKeyHash>& image_table,
    const std::vector<std::string>& image_keys, const CategoryMap& categories) {
  AnnotationGroups groups;
  for (const element annotation : annotations) {
    if (annotation.type() != element_type::OBJECT) continue;
    const AnnotationFields fields(object_of(annotation));
    // Annotations without image_id, or whose image id is not in the table, are dropped without a
    // log.
    if (!fields.image_id) continue;
    // Anything thrown from the lookup or the read is logged and drops only this annotation.
    try {
      const auto image = image_table.find(element_id_key(*fields.image_id));
      if (image == image_table.end()) continue;
      std::optional<CocoAnnotation> record = read_annotation(fields, categories);
      // The group key is a view into image_keys, which must outlive `groups`; read_coco_text keeps
      // both alive to the end.
      if (record) groups[image_keys[image->second]].push_back(std::move(*record));
    } catch (const std::exception& error) {
      log_error("Error processing annotation: %s", escape_unprintable(error.what()));
    }
  }
  return groups;
}

std::optional<ImageSize> image_size(const Json& fields) {
  const Json* height = find_key(fields, "height");
  const Json* width = find_key(fields, "width");
  // Either dimension missing gives no size. Area is the file's own when given, else height times
  // width, e.g. 480 by 640 gives 307200.
  if (height == nullptr || width == nullptr) return std::nullopt;
  ImageSize size;
  size.height = format_readers::value_as_int(*height);
  size.width = format_readers::value_as_int(*width);
  const Json* area = find_key(fields, "area");
  size.area = area != nullptr
                  ? format_readers::value_as_int(*area)
                  : format_readers::truncate_to_int(format_readers::value_as_float(*height) *
                                                    format_readers::value_as_float(*width));
  return size;
}

}  // namespace

void read_coco_text(format_readers::AnnotationText text, const std::string& path,
                    CocoDetailsMap& details) {
  simdjson::dom::parser parser;
  const std::optional<simdjson::dom::object> parsed =
      format_readers::parse_top_level_object(parser, std::move(text), path);
  // When the text is not accepted as a top-level object, nothing is stored for this file.
  if (!parsed) return;
  const simdjson::dom::object top = *parsed;
  const std::optional<element> images_value = format_readers::object_member(top, "images");
  if (!images_value || !format_readers::element_is_truthy(*images_value)) {
    log_error("Missing images in %s", escape_unprintable(path));
    return;
  }
  const std::vector<element> images = format_readers::element_items(*images_value);
  const std::optional<element> categories_value = format_readers::object_member(top, "categories");
  const std::vector<element> categories =
      categories_value ? format_readers::element_items(*categories_value) : std::vector<element>{};
  const std::optional<element> annotations_value =
      format_readers::object_member(top, "annotations");
  const std::vector<element> annotations = annotations_value
                                               ? format_readers::element_items(*annotations_value)
                                               : std::vector<element>{};

  const std::string split_type = platform::get_corresponding_split_type(path, false);
  // The image table (by id, a later image taking an id over) and each
  // image's lookup key: the split, "/" and the text form of its file name.
  std::unordered_map<CocoIdKey, std::size_t, CocoIdKeyHash> image_table;
  image_table.reserve(images.size());
  // Sized to the image list so positions match the table's indexes; non-object images keep an
  // empty key and are skipped again in the second loop.
  std::vector<std::string> image_keys(images.size());
  for (std::size_t index = 0; index < images.size(); ++index) {
    if (images[index].type() != element_type::OBJECT) continue;
    std::optional<element> id;
    std::optional<element> file_name;
    for (const auto field : object_of(images[index])) {
      if (field.key == "id") id = field.value;
      if (field.key == "file_name") file_name = field.value;
    }
    // An image without an id still gets a key and a record, but no annotation can reach it.
    if (id) image_table.insert_or_assign(element_id_key(*id), index);
    image_keys[index] =
        split_type + "/" + (file_name ? format_readers::element_text_form(*file_name) : "None");
  }
  const CategoryMap category_names = read_categories(categories);

  AnnotationGroups groups = group_annotations(annotations, image_table, image_keys, category_names);
  // Shared const vectors let each record hold its annotations without a copy; two images whose
  // keys coincide point at the same list.
  std::unordered_map<std::string_view, std::shared_ptr<const std::vector<CocoAnnotation>>> shared;
  shared.reserve(groups.size());
  for (auto& [key, records] : groups) {
    shared.emplace(key, std::make_shared<const std::vector<CocoAnnotation>>(std::move(records)));
  }
  // One empty list shared by every image that has no annotations.
  const auto none = std::make_shared<const std::vector<CocoAnnotation>>();

  for (std::size_t index = 0; index < images.size(); ++index) {
    if (images[index].type() != element_type::OBJECT) continue;
    CocoImageDetails record;
    record.fields = format_readers::to_json(images[index]);
    record.split_type = split_type;
    const auto group = shared.find(image_keys[index]);
    record.annotations = group == shared.end() ? none : group->second;
    // The size is derived from the image's own fields, so it does not depend on the annotations.
    record.size = image_size(record.fields);
    details.store(image_keys[index], std::move(record));
  }
}

}  // namespace orvane_data_processing::coco_import
