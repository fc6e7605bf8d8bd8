/*
 * Reads Labelbox NDJSON exports into per-image details, then merges those details into dataset
 * items. read_labelbox_details walks every file and entry; read_entry takes the data_row fields,
 * the split from the row URL, the size from media_attributes and the annotations from the
 * importer's reader, then appends to the record under the same image key or stores a new one.
 * Every step that can throw runs before details is touched, so a failing entry leaves nothing
 * behind. The member, object and list helpers give the lookup rules all these steps use, and the
 * to_json methods render the records that add_labelbox_items_details merges.
 * add_labelbox_local_file_paths then points each incomplete item at a file under images/,
 * downloading it when absent.
 */
#include "format_readers/common/labelbox_export.hpp"

#include <exception>
#include <utility>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_files.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/details_merge.hpp"
#include "format_readers/common/labelbox_entries.hpp"
#include "format_readers/common/ndjson_entries.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::format_readers {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Height x width as read: integers stay exact, a float makes a float;
// anything but numbers fails the entry.
std::optional<LabelboxImageSize> read_size(simdjson::dom::object entry) {
  // Absent media_attributes gives no size; one that is not an object throws and fails the entry.
  const std::optional<element> media = labelbox_member(entry, "media_attributes");
  if (!media) return std::nullopt;
  const simdjson::dom::object attributes = labelbox_object(*media, "media_attributes");
  const std::optional<element> height = labelbox_member(attributes, "height");
  const std::optional<element> width = labelbox_member(attributes, "width");
  if (!height || !width || height->is_null() || width->is_null()) return std::nullopt;
  // area starts as null and is filled on the next line.
  LabelboxImageSize size{to_json(*height), to_json(*width), nullptr};
  // Multiplies as numbers, not text: height 480 and width 640 give 307200.
  size.area = (BoxNumber::from_json(size.height) * BoxNumber::from_json(size.width)).to_json();
  return size;
}

// Reads one entry into `details`; raises when the entry cannot be read, in
// which case nothing of it has been stored or counted.
void read_entry(element entry_element, const LabelboxAnnotationReader& read_annotations,
                LabelboxDetails& details) {
  const simdjson::dom::object entry = labelbox_object(entry_element, "entry");
  const std::optional<element> data_row_value = labelbox_member(entry, "data_row");
  // Unlike the download path, which skips such entries, a missing data_row fails the entry here.
  if (!data_row_value) throw KeyError("data_row");
  const simdjson::dom::object data_row = labelbox_object(*data_row_value, "data_row");

  // Defaults for an absent row_data: image_url "" and split "unassigned"; a null row_data is kept
  // as null and also leaves the split unassigned.
  Json image_url = "";
  std::string split_type = "unassigned";
  if (const std::optional<element> row_data = labelbox_member(data_row, "row_data")) {
    image_url = to_json(*row_data);
    if (row_data->is_string()) {
      // labelbox_split_type raises ValueError for text that is no URL, which fails the entry.
      split_type = labelbox_split_type(row_data->get_string().value_unsafe());
    } else if (!row_data->is_null()) {
      throw TypeError("'row_data' must be a str");
    }
  }
  Json file_name = "unknown";
  std::string key = "unknown";
  // file_name keeps the raw JSON while key uses the text form, so external ids 42 and "42" meet
  // under key "42".
  if (const std::optional<element> external_id = labelbox_member(data_row, "external_id")) {
    file_name = to_json(*external_id);
    key = element_text_form(*external_id);
  }
  std::optional<LabelboxImageSize> size = read_size(entry);

  std::vector<LabelboxAnnotation> annotations;
  // The reader may throw; nothing has been stored or counted yet at this point.
  read_annotations(entry_element, annotations);

  // Each annotation counts once toward its category and the entry's split; its category is
  // registered before it is counted.
  for (const LabelboxAnnotation& annotation : annotations) {
    details.classwise_splits.add_category(annotation.category);
    details.classwise_splits.count(annotation.category, split_type);
  }
  // A repeated key keeps the first entry's split, file name and URL, appends these annotations,
  // and takes a size only if none was stored yet.
  if (LabelboxImageDetails* stored = details.images_details.find(key)) {
    stored->annotations.insert(stored->annotations.end(),
                               std::make_move_iterator(annotations.begin()),
                               std::make_move_iterator(annotations.end()));
    if (!stored->size) stored->size = std::move(size);
    return;
  }
  details.images_details.store(
      std::move(key),
      LabelboxImageDetails{std::move(split_type), std::move(file_name), std::move(image_url),
                           std::move(annotations), std::move(size)});
}

}  // namespace

// Scans every field, so when a key repeats the last value wins; each lookup costs a pass over the
// object.
std::optional<element> labelbox_member(simdjson::dom::object object, std::string_view key) {
  std::optional<element> found;
  for (const auto field : object) {
    if (field.key == key) found = field.value;
  }
  return found;
}

// value_unsafe is only reached after the type check.
simdjson::dom::object labelbox_object(element value, std::string_view what) {
  if (value.type() != element_type::OBJECT) {
    throw TypeError("'" + std::string(what) + "' must be a mapping");
  }
  return value.get_object().value_unsafe();
}

simdjson::dom::array labelbox_list(element value, std::string_view what) {
  if (value.type() != element_type::ARRAY) {
    throw TypeError("'" + std::string(what) + "' must be a list");
  }
  return value.get_array().value_unsafe();
}

void for_each_label_annotations(
    element entry, const std::function<void(simdjson::dom::object annotations)>& on_annotations) {
  const std::optional<element> projects =
      labelbox_member(labelbox_object(entry, "entry"), "projects");
  if (!projects) return;
  // Project keys are ignored; every project value must itself be an object.
  for (const auto project : labelbox_object(*projects, "projects")) {
    const std::optional<element> labels =
        labelbox_member(labelbox_object(project.value, "project"), "labels");
    if (!labels) continue;
    for (const element label : labelbox_list(*labels, "labels")) {
      const std::optional<element> annotations =
          labelbox_member(labelbox_object(label, "label"), "annotations");
      // A label without annotations is passed over, but one whose annotations is not an object
      // throws.
      if (!annotations) continue;
      on_annotations(labelbox_object(*annotations, "annotations"));
    }
  }
}

Json LabelboxAnnotation::to_json() const {
  if (bbox) {
    return annotation_json(id, Json::array(), Json::array(), 0.0, *bbox, box, category,
                           Json::array());
  }
  // A class answer has no geometry, so every geometric member is an empty list or 0.0.
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(11);
  members.emplace_back("id", id);
  members.emplace_back("segmentation", Json::array());
  members.emplace_back("isCrowd", Json::array());
  members.emplace_back("confidence", 0.0);
  members.emplace_back("bbox", Json::array());
  members.emplace_back("height", 0.0);
  members.emplace_back("width", 0.0);
  members.emplace_back("center", Json::array());
  members.emplace_back("area", 0.0);
  members.emplace_back("category", category);
  members.emplace_back("masks", Json::array());
  return record;
}

Json LabelboxImageDetails::to_json() const {
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  members.reserve(7);
  members.emplace_back("splitType", split_type);
  members.emplace_back("file_name", file_name);
  members.emplace_back("image_url", image_url);
  Json list(Json::value_t::array);
  list.get_ref<Json::array_t&>().reserve(annotations.size());
  for (const LabelboxAnnotation& annotation : annotations) list.push_back(annotation.to_json());
  members.emplace_back("annotations", std::move(list));
  // The three size members appear only when the entries gave a size, which
  // add_labelbox_items_details relies on to judge completeness.
  if (size) {
    members.emplace_back("image_height", size->height);
    members.emplace_back("image_width", size->width);
    members.emplace_back("image_area", size->area);
  }
  return record;
}

std::string labelbox_split_type(std::string_view row_data) {
  const std::string path = url_path(row_data);
  std::size_t start = 0;
  // Walks the slash-separated segments, empty ones included; "<=" makes sure the last segment is
  // checked, and start = size + 1 ends the loop. "/data/train/x.jpg" gives segments "", "data",
  // "train" and returns "train"; "training" would not match.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment = std::string_view(path).substr(start, end - start);
    if (segment == "train" || segment == "val" || segment == "test") return std::string(segment);
    start = end + 1;
  }
  return "unassigned";
}

LabelboxDetails read_labelbox_details(const std::vector<std::string>& annotation_files,
                                      const LabelboxAnnotationReader& read_annotations) {
  LabelboxDetails details;
  // When the file list cannot be taken, the summary is skipped; inside a file, a failing entry is
  // logged and the file goes on.
  const bool listed = read_each_annotation_file(
      annotation_files, "annotation", [&](const std::string& path, const std::string&) {
        for_each_ndjson_entry(path, [&](element entry) {
          try {
            read_entry(entry, read_annotations, details);
          } catch (const std::exception& error) {
            log_error("Error processing entry: %s", escape_unprintable(error.what()));
          }
        });
      });
  if (!listed) return details;
  std::size_t missing_dimensions = 0;
  for (const auto& [key, record] : details.images_details) {
    if (!record.size) ++missing_dimensions;
  }
  log_info("\nFinal summary:");
  log_info("Complete images: %s", details.images_details.size());
  // missing_annotations is never filled here, so this reports its starting size.
  log_info("Missing annotations: %s", details.missing_annotations.size());
  log_info("Missing dimensions: %s", missing_dimensions);
  return details;
}

Json add_labelbox_items_details(Json batch_dataset_items,
                                const LabelboxDetailsMap& images_details) {
  const auto find_details = [&images_details](const Json& item) {
    const Json* filename = find_key(item, "filename");
    // An item without filename is looked up under "None".
    DetailsMatch match{filename == nullptr ? std::string("None") : to_text(*filename),
                       std::nullopt};
    if (const LabelboxImageDetails* details = images_details.find(match.key)) {
      match.details = details->to_json();
    }
    return match;
  };
  // Items are kept even when empty; completeness follows whether the details give the image sizes.
  return merge_details_into_items(std::move(batch_dataset_items),
                                  MergeRule{find_details, Completeness::details_sizes_present,
                                            /*skip_empty_items=*/false});
}

Json add_labelbox_local_file_paths(Json batch_dataset_items, const std::string& base_dataset_path) {
  require_type(batch_dataset_items.is_array(), "batch_dataset_items", "a list");
  for (Json& entry : batch_dataset_items) {
    const Json* complete = find_key(entry, "is_complete");
    // Complete entries are left untouched and get no local_file_path.
    if (complete != nullptr && platform::is_truthy(*complete)) continue;
    if (!entry.is_object() || !entry.contains("sample_details")) throw KeyError("sample_details");
    Json& item = entry["sample_details"];
    const Json* filename = find_key(item, "filename");
    // safe_component refuses a name that is not one path component, failing the whole call before
    // any download.
    const std::string name = safe_component(filename == nullptr ? "None" : to_text(*filename));
    const std::string path = base_dataset_path + "/images/" + name;
    // An existing file is used as it is, without checking it against image_url.
    if (!path_exists(path)) {
      log_warning("Image not found, will download it: %s", escape_unprintable(path));
      const Json* url = find_key(item, "image_url");
      if (url == nullptr) throw KeyError("image_url");
      require_type(url->is_string(), "image_url", "a str");
      platform::download_file(url->get<std::string>(), path);
    }
    item["local_file_path"] = path;
  }
  return batch_dataset_items;
}

}  // namespace orvane_data_processing::format_readers
