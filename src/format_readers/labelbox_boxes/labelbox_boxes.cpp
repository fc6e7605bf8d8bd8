/*
 * Turns Labelbox export entries into bounding-box annotations and connects the shared Labelbox
 * stages to this box reader. read_boxes is passed to read_labelbox_details, which calls it for
 * each entry. The other functions forward their arguments unchanged to the matching format_readers
 * helpers. download_labelbox_dataset_items returns its dataset_id argument once the download call
 * has finished.
 */
#include "format_readers/labelbox_boxes/labelbox_boxes.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/ids.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/labelbox_entries.hpp"
#include "format_readers/common/simdjson_values.hpp"

namespace orvane_data_processing::labelbox_boxes {
namespace {

using format_readers::labelbox_member;
using simdjson::dom::element;

// Same order as the bbox array: index 0 is left and 3 is height. A key missing from the box leaves
// 0, so {"left":5,"width":10} gives [5,0,10,0].
constexpr std::array<std::string_view, 4> kBoxKeys = {"left", "top", "width", "height"};

// One box per object of every label that has a name and a box (both
// true-valued); absent box values are 0.
void read_boxes(element entry, std::vector<format_readers::LabelboxAnnotation>& annotations) {
  format_readers::for_each_label_annotations(entry, [&](simdjson::dom::object label_annotations) {
    const std::optional<element> objects = labelbox_member(label_annotations, "objects");
    if (!objects) return;
    for (const element object_value : format_readers::labelbox_list(*objects, "objects")) {
      const simdjson::dom::object object = format_readers::labelbox_object(object_value, "object");
      const std::optional<element> name = labelbox_member(object, "name");
      const std::optional<element> box = labelbox_member(object, "bounding_box");
      // An object whose name or box is absent or not truthy is skipped without a warning.
      if (!name || !box || !format_readers::element_is_truthy(*name) ||
          !format_readers::element_is_truthy(*box)) {
        continue;
      }
      const simdjson::dom::object box_object =
          format_readers::labelbox_object(*box, "bounding_box");
      // Zero-initialized, so box keys that are absent stay 0 in both the box and its derived
      // properties.
      std::array<double, 4> bbox{};
      for (std::size_t i = 0; i < kBoxKeys.size(); ++i) {
        if (const std::optional<element> value = labelbox_member(box_object, kBoxKeys[i])) {
          bbox[i] = format_readers::element_as_float(*value);
        }
      }
      // The properties are computed from the final bbox, zero-filled values included.
      annotations.push_back(format_readers::LabelboxAnnotation{
          generate_short_uuid(), format_readers::element_text_form(*name), bbox,
          format_readers::calculate_bbox_properties(bbox)});
    }
  });
}

}  // namespace

LabelboxDetails get_labelbox_image_details(const std::vector<std::string>& annotation_files) {
  return format_readers::read_labelbox_details(annotation_files, read_boxes);
}

Json add_labelbox_dataset_items_details(Json batch_dataset_items,
                                        const LabelboxDetailsMap& images_details) {
  return format_readers::add_labelbox_items_details(std::move(batch_dataset_items), images_details);
}

Json add_labelbox_dataset_item_local_file_path(Json batch_dataset_items,
                                               const std::string& base_dataset_path) {
  return format_readers::add_labelbox_local_file_paths(std::move(batch_dataset_items),
                                                       base_dataset_path);
}

LabelboxDownloadSummary download_labelbox_images(const std::string& images_path,
                                                 const std::string& labelbox_annotations_path,
                                                 const LabelboxDownloadOptions& options) {
  return format_readers::download_labelbox_export_images(images_path, labelbox_annotations_path,
                                                         options);
}

std::string download_labelbox_dataset_items(const std::string& dataset_id,
                                            const std::string& labelbox_annotations_path,
                                            const LabelboxDownloadOptions& options) {
  // The download's result is not used; the caller gets back the dataset_id it passed in.
  format_readers::download_labelbox_export_dataset(dataset_id, labelbox_annotations_path, options);
  return dataset_id;
}

}  // namespace orvane_data_processing::labelbox_boxes
