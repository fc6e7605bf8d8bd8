/*
 * Writes YOLO label files and "data.yaml". write_yolo_labels first numbers the text categories
 * from 0 with get_categories_id_map. Then each item that has a split gets
 * labels/<split>/<stem>.txt, holding per annotation a box line and, when a polygon is kept, one
 * polygon line. Split and file name are checked before any path is built, and two images sharing a
 * label path are logged, with the later one's content replacing the earlier. write_data_yaml runs
 * last, so an empty category map fails only after every label file is written.
 */
#include "train_export/annotations/yolo_labels.hpp"

#include <exception>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "train_export/annotations/bbox_conversion.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/label_text.hpp"
#include "train_export/annotations/record_fields.hpp"
#include "train_export/annotations/yaml_scalar.hpp"
#include "train_export/item_fields.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// The label file's stem: the image name without its last extension. A name
// without any "." is used whole, so its label sits where training tools look
// for it.
std::string label_stem(const std::string& image_name) {
  // "a.b.jpg" gives "a.b", and a name starting with its only dot, such as ".jpg", gives an empty
  // stem.
  const auto dot = image_name.rfind('.');
  return dot == std::string::npos ? image_name : image_name.substr(0, dot);
}

// One polygon's normalised values, or nothing when the polygon is skipped: a
// polygon holding text (a run-length mask, for example) is not a polygon.
std::vector<double> polygon_values(const Json& polygon, double width, double height) {
  // Values alternate x and y. With width 640 and height 480, [320, 240] gives 0.5, 0.5. One text
  // value anywhere drops the whole polygon.
  if (polygon.is_string() || polygon.is_object()) return {};
  require_type(polygon.is_array(), "polygon", "a list");
  for (const Json& value : polygon) {
    if (value.is_string()) return {};
  }
  std::vector<double> values;
  values.reserve(polygon.size());
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    values.push_back(to_float(polygon[i]) / (i % 2 == 0 ? width : height));
  }
  return values;
}

// The polygon line of an annotation, or "" when no polygon was kept.
std::string polygon_line(std::int64_t class_id, const Json& segmentation, double width,
                         double height) {
  // All kept polygons of one annotation share a single line after the class id. A segmentation
  // whose polygons were all dropped gives no line at all.
  if (segmentation.is_string() || segmentation.is_object()) return {};
  require_type(segmentation.is_array(), "segmentation", "a list");
  std::string line;
  for (const Json& polygon : segmentation) {
    for (const double value : polygon_values(polygon, width, height)) {
      line += ' ';
      line += format_float(value);
    }
  }
  if (line.empty()) return {};
  return std::to_string(class_id) + line + "\n";
}

// Appends the lines of one annotation to `content`.
void append_annotation_lines(std::string& content, const Json& item, const Json& annotation,
                             const CategoryIds& categories, const std::string& image_name) {
  // Width, height and the box are read and converted before the category is checked. A missing
  // field or bad box therefore throws even for an unknown category, and the caller logs it as an
  // annotation error.
  const Json& width = required_member(item, "width", "dataset_item");
  const Json& height = required_member(item, "height", "dataset_item");
  const Json yolo =
      convert_bbox_coco2yolo(width, height, required_member(annotation, "bbox", "annotation"));
  if (yolo.size() != 4) throw ValueError("box conversion did not give four values");
  const Json& category = required_member(annotation, "category", "annotation");
  const auto class_id = categories.find(category);
  if (!class_id) {
    log_warning("Unknown category %s in %s", to_text(category), image_name);
    return;
  }
  content += std::to_string(*class_id);
  // Each box value is written by fixed6 after the class id, separated by single spaces.
  for (const Json& value : yolo) content += " " + fixed6(value.get<double>());
  content += "\n";

  const Json* segmentation = find_key(annotation, "segmentation");
  if (segmentation == nullptr || is_empty_value(*segmentation)) return;
  // `width` and `height` must be numbers here, or get<double>() throws and the caller logs the
  // annotation. The box line has already been added to `content` by then.
  content += polygon_line(*class_id, *segmentation, width.get<double>(), height.get<double>());
}

}  // namespace

// next_id advances only when insert reports a new key, so repeats keep their first id. With start
// 0, "car", "dog", "car" gives car=0 and dog=1. Non-text categories are logged and skipped, while
// a non-list annotations value ends the call.
CategoryIds get_categories_id_map(const ItemList& dataset_items, std::int64_t start_id,
                                  const std::string& dataset_version) {
  CategoryIds categories;
  std::int64_t next_id = start_id;
  for (const Json& item : dataset_items) {
    const Json& annotations = image_annotations_ref(item, dataset_version);
    require_type(annotations.is_array(), "annotation", "a list");
    for (const Json& annotation : annotations) {
      require_type(annotation.is_object(), "annotation", "a mapping");
      const Json* category = find_key(annotation, "category");
      if (category == nullptr || is_empty_value(*category)) continue;
      if (!category->is_string()) {
        log_warning("Skipping category %s of %s - not a text", to_text(*category),
                    item_label(item));
        continue;
      }
      if (categories.insert(category->get<std::string>(), next_id)) ++next_id;
    }
  }
  log_info("Categories ID map: %s", to_text(categories.to_json()));
  return categories;
}

void write_data_yaml(const CategoryIds& categories_id_map, const std::string& yaml_file_path) {
  if (categories_id_map.empty()) throw ValueError("Categories dictionary is empty");
  std::string document = "names:\n";
  for (const auto& [name, id] : categories_id_map.entries()) {
    document += "  " + std::to_string(id) + ": " + yaml_scalar(name) + "\n";
  }
  // nc is the number of entries in the map.
  document += "nc: " + std::to_string(categories_id_map.size()) + "\n";
  document += "test: images/test\ntrain: images/train\nval: images/val\n";
  const std::string folder = path_dirname(yaml_file_path);
  // The folder is created only when the path has a directory part, so a bare file name writes into
  // the current directory.
  if (!folder.empty()) make_dirs(folder);
  write_text_file(yaml_file_path, document);
}

void write_yolo_labels(const std::string& local_path, const ItemList& dataset_items,
                       const std::string& dataset_version) {
  const std::string labels_folder = path_join({local_path, "labels"});
  make_dirs(labels_folder);
  const CategoryIds categories = get_categories_id_map(dataset_items, 0, dataset_version);

  // `written_labels` only drives the collision warning. `created_folders` keeps make_dirs to one
  // call per split folder.
  std::unordered_set<std::string> written_labels;
  std::unordered_set<std::string> created_folders;
  for (const Json& item : dataset_items) {
    require_type(item.is_object(), "dataset_item", "a mapping");
    const Json* filename = find_key(item, "filename");
    if (filename == nullptr) throw KeyError("filename");
    require_type(filename->is_string(), "filename", "a str");
    const std::string image_name = image_name_of(filename->get_ref<const std::string&>());

    // An item with no split, or an empty one, gets no label file at all.
    const auto split = get_item_set_type(item, dataset_version);
    if (!split || split->empty()) {
      log_warning("Skipping %s - no valid set type", image_name);
      continue;
    }
    const std::string label_name = label_stem(image_name) + ".txt";
    // A split or label name that is_safe_component rejects is logged, and the image is skipped
    // before any path is joined.
    if (!is_safe_component(*split) || !is_safe_component(label_name)) {
      log_warning("Skipping %s - unsafe label path %s/%s", image_name, *split, label_name);
      continue;
    }
    const std::string split_folder = safe_join(labels_folder, {*split});
    if (created_folders.insert(split_folder).second) make_dirs(split_folder);
    const std::string label_path = safe_join(split_folder, {label_name});
    if (!written_labels.insert(label_path).second) {
      log_warning("Label file %s is shared by more than one image; %s replaces it", label_path,
                  image_name);
    }

    std::string content;
    // The inner try limits a failure to its own annotation, so the item's other lines are still
    // written.
    try {
      const Json& annotations = image_annotations_ref(item, dataset_version);
      require_type(annotations.is_array(), "annotation", "a list");
      for (const Json& annotation : annotations) {
        try {
          append_annotation_lines(content, item, annotation, categories, image_name);
        } catch (const std::exception& error) {
          log_error("Error processing annotation in %s: %s", image_name, error.what());
        }
      }
    } catch (...) {
      // An image whose annotations cannot be read still gets its (empty)
      // label file before the error ends the call.
      write_text_file(label_path, "");
      throw;
    }
    // One write per label file: empty for an image without annotations.
    write_text_file(label_path, content);
  }
  // data.yaml sits directly under local_path, beside the labels folder.
  write_data_yaml(categories, path_join({local_path, "data.yaml"}));
}

}  // namespace orvane_data_processing::train_export
