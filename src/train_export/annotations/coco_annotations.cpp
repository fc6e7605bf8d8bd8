#include "train_export/annotations/coco_annotations.hpp"

#include <array>
#include <ctime>
#include <exception>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "train_export/annotations/bbox_conversion.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/label_text.hpp"
#include "train_export/annotations/yolo_labels.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

bool has_image_fields(const Json& item) {
  require_type(item.is_object(), "dataset_item", "a mapping");
  return item.contains("width") && item.contains("height") && item.contains("filename");
}

// width x height of a COCO box, integer when both are integers.
Json box_area(const Json& width, const Json& height) {
  if (!is_numeric(width) || !is_numeric(height)) {
    throw TypeError(std::string("can't multiply ") + width.type_name() + " by " +
                    height.type_name());
  }
  const auto integral = [](const Json& v) { return v.is_number_integer() || v.is_boolean(); };
  if (integral(width) && integral(height)) {
    const auto as_int = [](const Json& v) {
      return v.is_boolean() ? std::int64_t{v.get<bool>()} : v.get<std::int64_t>();
    };
    return as_int(width) * as_int(height);
  }
  return number_to_float(width, "bbox width") * number_to_float(height, "bbox height");
}

}  // namespace

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return text.data();
}

Json get_mscoco_images(const ItemList& dataset_items, const CaptureClock& clock) {
  log_info("Getting Image file");
  Json images = Json::array();
  std::int64_t next_id = 1;
  for (const Json& item : dataset_items) {
    if (!has_image_fields(item)) {
      log_warning("Skipping image with missing required fields: %s", item_label(item));
      if (spdlog::should_log(spdlog::level::debug)) {
        log_debug("Skipped image: %s", items_debug_text({item}));
      }
      continue;
    }
    const Json& filename = item["filename"];
    require_type(filename.is_string(), "filename", "a str");
    images.push_back(Json{{"id", next_id++},
                          {"width", item["width"]},
                          {"height", item["height"]},
                          {"file_name", image_name_of(filename.get_ref<const std::string&>())},
                          {"date_captured", clock()}});
  }
  log_info("Returning Image file");
  return images;
}

Json get_mscoco_annotations(const ItemList& dataset_items, const CategoryIds& categories_id_map,
                            const std::string& dataset_version) {
  log_info("Getting Annotation file");
  Json entries = Json::array();
  std::int64_t next_id = 1;
  std::int64_t image_id = 1;
  for (const Json& item : dataset_items) {
    if (!has_image_fields(item)) continue;
    const Json annotations = get_image_annotations(item, dataset_version);
    require_type(annotations.is_array(), "annotation", "a list");
    for (const Json& annotation : annotations) {
      try {
        require_type(annotation.is_object(), "annotation", "a mapping");
        const Json* category = find_key(annotation, "category");
        if (category == nullptr || is_empty_value(*category)) continue;
        const auto category_id = categories_id_map.find(*category);
        if (!category_id) continue;
        const Json* bbox = find_key(annotation, "bbox");
        if (bbox == nullptr || is_empty_value(*bbox)) continue;
        require_type(bbox->is_array(), "bbox", "a list");
        if (bbox->size() != 4) continue;
        const Json* segmentation = find_key(annotation, "segmentation");
        Json entry{{"id", next_id},
                   {"image_id", image_id},
                   {"category_id", *category_id},
                   {"segmentation", segmentation != nullptr ? *segmentation : Json::array()},
                   {"area", box_area((*bbox)[2], (*bbox)[3])},
                   {"bbox", *bbox},
                   {"iscrowd", 0}};
        entries.push_back(std::move(entry));
        ++next_id;
      } catch (const std::exception& error) {
        log_error("Error processing annotation: %s", error.what());
      }
    }
    ++image_id;
  }
  log_info("Returning Annotation file");
  return entries;
}

Json get_mscoco_categories(const CategoryIds& categories_id_map) {
  Json categories = Json::array();
  for (const auto& [name, id] : categories_id_map.entries()) {
    categories.push_back(Json{{"id", id}, {"name", name}, {"supercategory", ""}});
  }
  return categories;
}

void write_mscoco_annotation_file(const ItemList& dataset_items,
                                  const CategoryIds& categories_id_map,
                                  const std::string& ann_json_path,
                                  const std::string& dataset_version, const CaptureClock& clock) {
  log_info("Writing Annotation file");
  Json document = Json::object();
  document["info"] = Json::object();
  document["licenses"] = Json::array();
  document["images"] = get_mscoco_images(dataset_items, clock);
  document["annotations"] =
      get_mscoco_annotations(dataset_items, categories_id_map, dataset_version);
  document["categories"] = get_mscoco_categories(categories_id_map);
  log_info("Writing Annotation file complete");
  const std::string folder = path_dirname(ann_json_path);
  if (!folder.empty()) make_dirs(folder);
  write_json_file(ann_json_path, document, JsonWriteOptions{.indent = 2});
}

void write_mscoco_annotation_files(const std::string& local_path, const ItemList& dataset_items,
                                   const std::string& dataset_version, const CaptureClock& clock) {
  make_dirs(local_path + "/annotations");
  const std::array<const char*, 3> splits{"train", "test", "val"};
  std::array<ItemList, 3> split_items;
  for (std::size_t s = 0; s < splits.size(); ++s) {
    for (const Json& item : dataset_items) {
      if (get_item_set_type(item, dataset_version) == splits[s]) split_items[s].emplace_back(item);
    }
  }
  const CategoryIds categories = get_categories_id_map(dataset_items, 1, dataset_version);
  for (std::size_t s = 0; s < splits.size(); ++s) {
    if (split_items[s].empty()) continue;
    log_info("Creating mscoco %s.json", splits[s]);
    write_mscoco_annotation_file(split_items[s], categories,
                                 local_path + "/annotations/" + splits[s] + ".json",
                                 dataset_version, clock);
    log_info("Created mscoco %s.json", splits[s]);
  }
}

}  // namespace orvane_data_processing::train_export
