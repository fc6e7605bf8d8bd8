// "davis": the annotated frames of a video item as single images, one copy
// per category, named the way the label writer names their label files.

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/item_fields.hpp"
#include "train_export/video/frame_split_map.hpp"
#include "train_export/video/json_values.hpp"
#include "train_export/video/video_export.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::train_export {
namespace {

// One download target: the source location, the file name used in log lines, and the full path
// under images/<split>.
struct PlannedImage {
  std::string url;
  std::string file_name;
  std::string path;
};

// An absent key gives a shared static empty list, while a present non-list throws. The returned
// reference lives as long as the item or the static.
const Json& list_or_empty(const Json& item, const char* key) {
  static const Json empty = Json::array();
  const Json* value = odp::find_key(item, key);
  if (value == nullptr) return empty;
  odp::require_type(value->is_array(), key, "a list");
  return *value;
}

// Returns a copy without checking its type; an absent key becomes an empty string. The value goes
// into unique_frame_key as it is.
Json text_or_empty(const Json& item, const char* key) {
  const Json* value = odp::find_key(item, key);
  return value ? *value : Json("");
}

// Frame key -> annotations of the exported version, so every image has a
// label of the same version beside it.
std::unordered_map<std::string, std::vector<const Json*>> annotations_by_frame(
    const Json& annotation_info, const std::string& dataset_version) {
  // The stored pointers point into annotation_info, so the map must not outlive the dataset item.
  // Entries of the same version that share a frame key have their annotations concatenated.
  std::unordered_map<std::string, std::vector<const Json*>> by_frame;
  for (const Json& entry : annotation_info) {
    odp::require_type(entry.is_object(), "annotationInfo entry", "an object");
    const Json* version = odp::find_key(entry, "version");
    // A version that is not text never equals the exported version, so its entry is skipped.
    if (version == nullptr || *version != dataset_version) continue;
    const Json* frames = odp::find_key(entry, "frames");
    if (frames == nullptr) continue;
    odp::require_type(frames->is_object(), "frames", "an object");
    for (const auto& [frame_key, annotations] : frames->items()) {
      odp::require_type(annotations.is_array(), "frame annotations", "a list");
      auto& list = by_frame[frame_key];
      for (const Json& annotation : annotations) list.push_back(&annotation);
    }
  }
  return by_frame;
}

// Keeps the first-seen order and treats a missing category as "unknown": car, person, car and one
// without category give car, person, unknown. A non-text category throws.
std::vector<std::string> distinct_categories(const std::vector<const Json*>& annotations) {
  std::vector<std::string> categories;
  for (const Json* annotation : annotations) {
    odp::require_type(annotation->is_object(), "annotation", "an object");
    std::string category = "unknown";
    if (const Json* value = odp::find_key(*annotation, "category")) {
      odp::require_type(value->is_string(), "category", "text");
      category = value->get<std::string>();
    }
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) {
      categories.push_back(std::move(category));
    }
  }
  return categories;
}

}  // namespace

void download_davis_yolo_frames(const Json& dataset_item, const std::string& base_dataset_path,
                                const std::string& dataset_version,
                                const Json& /*frame_split_map: always built from the item*/) {
  odp::require_type(dataset_item.is_object(), "dataset_item", "a mapping");
  // The split map is always rebuilt from the item itself, which is why the fourth parameter is
  // unused.
  const FrameSplitMap split_map = map_frames_to_split(dataset_item, dataset_version);

  const Json dataset_id = text_or_empty(dataset_item, "_idDataset");
  const Json& file_info = list_or_empty(dataset_item, "fileInfo");
  const Json& annotation_info = list_or_empty(dataset_item, "annotationInfo");
  const Json item_id = text_or_empty(dataset_item, "_id");
  // The item-level split is the fallback for frames that have no entry of their own in the split
  // map.
  const std::optional<std::string> item_split =
      get_video_item_set_type(dataset_item, dataset_version);
  const auto frame_annotations = annotations_by_frame(annotation_info, dataset_version);

  // Every target is named and checked before the first download, so an item
  // that fails leaves no images behind.
  std::vector<PlannedImage> plan;
  std::set<std::string> splits_used;
  for (const Json& element : file_info) {
    odp::require_type(element.is_object(), "fileInfo element", "an object");
    const Json* frames = odp::find_key(element, "frames");
    if (frames == nullptr) continue;
    odp::require_type(frames->is_object(), "frames", "an object");
    const Json sequence_num = text_or_empty(element, "sequenceNum");
    for (const auto& [frame_key, entry] : frames->items()) {
      odp::require_type(entry.is_object(), "frame entry", "an object");
      const std::optional<std::string> filename = optional_text(entry, "filename");
      const std::optional<std::string> location = optional_text(entry, "fileLocation");
      const std::string stem = filename ? odp::path_stem(*filename) : std::string();
      // Frames without a file stem or a location are skipped before the split lookup, so they
      // never need a split.
      if (stem.empty() || !location) continue;

      const auto mapped =
          split_map.find(unique_frame_key(dataset_id, item_id, sequence_num, frame_key));
      // A frame with no mapped split and no item split aborts the whole item, and this happens
      // before any download starts.
      if (mapped == split_map.end() && !item_split) {
        throw odp::TypeError("itemSetType must be text, not None");
      }
      const std::string& split = mapped != split_map.end() ? mapped->second : *item_split;
      splits_used.insert(split);

      const auto annotations = frame_annotations.find(frame_key);
      // A frame with no annotation of this version gets no image, though its split is still
      // recorded in splits_used.
      if (annotations == frame_annotations.end()) continue;
      for (const std::string& category : distinct_categories(annotations->second)) {
        // Stem 00012 with categories car and person gives 00012_car.jpg and 00012_person.jpg, both
        // under images/<split>.
        const std::string file_name = stem + "_" + category + ".jpg";
        plan.push_back(PlannedImage{
            *location, file_name, odp::safe_join(base_dataset_path, {"images", split, file_name})});
      }
    }
  }

  for (const PlannedImage& image : plan) {
    // Each image's folder is created just before its download.
    fs::create_directories(odp::path_dirname(image.path));
    try {
      odp::platform::download_file(image.url, image.path);
      odp::log_info("Downloaded %s to %s", odp::escape_unprintable(image.file_name),
                    odp::escape_unprintable(image.path));
    } catch (const std::exception& error) {
      odp::log_error("Failed to download %s: %s", odp::escape_unprintable(image.file_name),
                     odp::escape_unprintable(odp::redact_urls_in_text(error.what())));
    }
  }
  odp::log_debug("Unique splits: %s", splits_text(splits_used));
}

}  // namespace orvane_data_processing::train_export
