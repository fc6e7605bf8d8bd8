/*
 * Turns Labelbox classification entries into class annotations without geometry and forwards the
 * other stages to the shared Labelbox helpers. read_classes is the per-entry reader given to
 * read_labelbox_details. sequential_download_options gives the header's one-worker default for
 * both download functions. Every other function passes its arguments straight through.
 */
#include "format_readers/labelbox_classes/labelbox_classes.hpp"

#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "format_readers/common/labelbox_entries.hpp"
#include "format_readers/common/simdjson_values.hpp"

namespace orvane_data_processing::labelbox_classes {
namespace {

using format_readers::labelbox_member;
using simdjson::dom::element;

// One class annotation per classification of every label: its radio
// answer's name ("None" when the answer has none).
void read_classes(element entry, std::vector<format_readers::LabelboxAnnotation>& annotations) {
  format_readers::for_each_label_annotations(entry, [&](simdjson::dom::object label_annotations) {
    const std::optional<element> classifications =
        labelbox_member(label_annotations, "classifications");
    if (!classifications) return;
    for (const element classification :
         format_readers::labelbox_list(*classifications, "classifications")) {
      // A classification without radio_answer throws KeyError("radio_answer") instead of being
      // skipped; this differs from the box reader, which passes over incomplete objects.
      const std::optional<element> answer = labelbox_member(
          format_readers::labelbox_object(classification, "classification"), "radio_answer");
      if (!answer) throw KeyError("radio_answer");
      // A radio answer without a name gives the literal class "None"; a name that is present goes
      // through element_text_form.
      const std::optional<element> name =
          labelbox_member(format_readers::labelbox_object(*answer, "radio_answer"), "name");
      // nullopt for the box and empty properties: class annotations carry no geometry.
      annotations.push_back(format_readers::LabelboxAnnotation{
          generate_short_uuid(),
          name ? format_readers::element_text_form(*name) : "None",
          std::nullopt,
          {}});
    }
  });
}

}  // namespace

// Only the worker count changes; every other option keeps its default.
LabelboxDownloadOptions sequential_download_options() {
  LabelboxDownloadOptions options;
  options.workers = 1;
  return options;
}

LabelboxDetails get_labelbox_classes_image_details(
    const std::vector<std::string>& annotation_files) {
  return format_readers::read_labelbox_details(annotation_files, read_classes);
}

Json add_labelbox_classes_dataset_items_details(Json batch_dataset_items,
                                                const LabelboxDetailsMap& images_details) {
  return format_readers::add_labelbox_items_details(std::move(batch_dataset_items), images_details);
}

Json add_labelbox_classes_dataset_item_local_file_path(Json batch_dataset_items,
                                                       const std::string& base_dataset_path) {
  return format_readers::add_labelbox_local_file_paths(std::move(batch_dataset_items),
                                                       base_dataset_path);
}

LabelboxDownloadSummary download_labelbox_classes_images(
    const std::string& images_path, const std::string& labelbox_annotations_path,
    const LabelboxDownloadOptions& options) {
  return format_readers::download_labelbox_export_images(images_path, labelbox_annotations_path,
                                                         options);
}

std::string download_labelbox_classes_dataset(const std::string& dataset_id,
                                              const std::string& labelbox_annotations_path,
                                              const LabelboxDownloadOptions& options) {
  format_readers::download_labelbox_export_dataset(dataset_id, labelbox_annotations_path, options);
  // The download's result is not used; the caller gets back the dataset_id it passed in.
  return dataset_id;
}

}  // namespace orvane_data_processing::labelbox_classes
