/*
 * Writes one video-COCO JSON file per split (train, val, test) under `local_path/annotations`. A
 * CategoryIndex is built once from every item's annotations for the dataset version, and it
 * supplies the shared category list of all three files. For each split the items are walked in
 * order. An item is written only if its first frame yields a video name ending in an integer and
 * it has an entry of that version for the split. Such an item gets a video entry, with an id
 * claimed from a per-file VideoIds, followed by its deduplicated annotations numbered from a
 * per-file counter that starts at 1.
 */
#include "train_export/annotations/video_coco_annotations.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/label_text.hpp"
#include "train_export/annotations/record_fields.hpp"
#include "train_export/item_fields.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Calls fn(frame_key, annotation) for every annotation of an entry's frames;
// a frame holding a single annotation object counts as a list of one.
template <typename Fn>
void for_each_annotation(const Json& entry, Fn&& fn) {
  // Frame keys pass through as text and are parsed later. A frame value that is neither a mapping
  // nor a list fails require_type and ends the call.
  for (const auto& [frame_key, frame] : map_or_empty(entry, "frames").items()) {
    if (frame.is_object()) {
      fn(frame_key, frame);
      continue;
    }
    require_type(frame.is_array(), "frame annotations", "a list");
    for (const Json& annotation : frame) {
      require_type(annotation.is_object(), "annotation", "a mapping");
      fn(frame_key, annotation);
    }
  }
}

// An annotation with no category, or with a value that is_empty_value reports as empty, gets
// nullptr. Both callers then leave it out, so it is neither indexed nor written.
const Json* category_of(const Json& annotation) {
  const Json* category = find_key(annotation, "category");
  return category == nullptr || is_empty_value(*category) ? nullptr : category;
}

// Category value to number: texts in code-point order first, then any other
// values by their JSON text.
class CategoryIndex {
 public:
  // Only entries matching `dataset_version` count, whatever their split, so all three files get
  // the same list. The std::map keys sort and deduplicate the categories. For example, "dog",
  // "cat", "dog" and 3 give cat=1, dog=2, 3=3.
  CategoryIndex(const ItemList& items, const std::string& dataset_version) {
    std::map<std::string, Json> texts;
    std::map<std::string, Json> others;
    for (const Json& item : items) {
      require_type(item.is_object(), "dataset_item", "a mapping");
      for (const Json& entry : list_or_empty(item, "annotationInfo")) {
        if (!version_matches(entry, dataset_version)) continue;
        for_each_annotation(entry, [&](const std::string&, const Json& annotation) {
          if (const Json* category = category_of(annotation)) {
            if (category->is_string()) {
              texts.emplace(category->get<std::string>(), *category);
            } else {
              others.emplace(dump_json(*category), *category);
            }
          }
        });
      }
    }
    for (auto* group : {&texts, &others}) {
      for (auto& [key, value] : *group) {
        const std::int64_t id = static_cast<std::int64_t>(entries_.size()) + 1;
        // Keys are the JSON dump of the value for texts and others alike, so id_of finds a
        // category by dumping it again. The lookups come from the same version's entries filtered
        // by category_of, so at() finds them.
        index_.emplace(dump_json(value), id);
        entries_.push_back(Json{{"id", id}, {"name", value}, {"supercategory", "object"}});
      }
    }
  }

  std::int64_t id_of(const Json& category) const { return index_.at(dump_json(category)); }
  const Json& entries() const { return entries_; }

 private:
  std::unordered_map<std::string, std::int64_t> index_;
  Json entries_ = Json::array();
};

// Only the description depends on the split; the other fields are the same for every file.
Json info_block(const std::string& split) {
  return Json{{"contributor", "Converted from YouTube"},
              {"date_created", "2025-03-25"},
              {"description", "YouTube Video Dataset MSCOCO format - " + split},
              {"version", "1.0"},
              {"year", 2024}};
}

// Compares itemSetType as Json, so a missing or non-string value never equals the split name.
bool has_split_annotations(const Json& item, const std::string& dataset_version,
                           const std::string& split) {
  for (const Json& entry : list_or_empty(item, "annotationInfo")) {
    if (version_matches(entry, dataset_version) && entry.value("itemSetType", Json()) == split) {
      return true;
    }
  }
  return false;
}

// Ids in use in one file: a video whose name gives an id already taken
// takes the next free one, so every video keeps its own annotations.
class VideoIds {
 public:
  // Probes upward from the wanted id. Wanting 7 while 7 and 8 are taken gives 9 and a warning. The
  // set lives per file, so one video can get different ids in different splits.
  std::int64_t claim(std::int64_t wanted, const std::string& video_name) {
    std::int64_t id = wanted;
    while (used_.count(id) > 0) ++id;
    if (id != wanted) {
      log_warning("Video id %d of %s is already taken; using %d", wanted, video_name, id);
    }
    used_.insert(id);
    return id;
  }

 private:
  std::unordered_set<std::int64_t> used_;
};

// The first frame entry of the item's first fileInfo entry, which names the
// video, and that entry's frame count.
struct FirstFrame {
  const Json* frame = nullptr;
  std::size_t frame_count = 0;
};

// Returns an empty FirstFrame when fileInfo or its first entry's frames is empty. A missing key or
// a wrong type fails required_member or require_type instead. frame_count counts only that first
// entry's frames.
FirstFrame first_frame_of(const Json& item) {
  const Json& file_info = required_member(item, "fileInfo", "dataset_item");
  require_type(file_info.is_array(), "fileInfo", "a list");
  if (file_info.empty()) return {};
  const Json& first = file_info.front();
  const Json& frames = required_member(first, "frames", "fileInfo entry");
  require_type(frames.is_object(), "frames", "a mapping");
  if (frames.empty()) return {};
  return {&frames.front(), frames.size()};
}

// fps, height and width come from the item when present, otherwise 24, 480 and 640.
Json video_entry(const Json& item, std::int64_t video_id, const std::string& video_name,
                 std::size_t frame_count) {
  return Json{{"id", video_id},
              {"file_name", video_name},
              {"fps", item.value("fps", Json(24))},
              {"frames", frame_count},
              {"height", item.value("height", Json(480))},
              {"width", item.value("width", Json(640))}};
}

// `seen` lives per item, so an annotation repeated across this item's entries with the same frame,
// category, bbox and segmentation is written once. `counter` is shared across the file, so
// annotation ids stay unique over all its videos.
void add_item_annotations(Json& annotations, std::int64_t& counter, const Json& item,
                          std::int64_t video_id, const CategoryIndex& categories,
                          const std::string& dataset_version, const std::string& split) {
  std::unordered_set<std::string> seen;
  for (const Json& entry : list_or_empty(item, "annotationInfo")) {
    if (!version_matches(entry, dataset_version) || entry.value("itemSetType", Json()) != split) {
      continue;
    }
    for_each_annotation(entry, [&](const std::string& frame_key, const Json& annotation) {
      const Json* category = category_of(annotation);
      if (category == nullptr) return;
      // A frame key that parse_int cannot read as an integer ends the whole call.
      const std::int64_t frame_id = parse_int(frame_key);
      // A missing bbox or segmentation becomes an empty list, and a missing area becomes 0.
      // iscrowd is always written as 0.
      const Json bbox = annotation.value("bbox", Json::array());
      const Json segmentation = annotation.value("segmentation", Json::array());
      const std::string key =
          dump_json(Json::array({video_id, frame_id, *category, bbox, segmentation}));
      if (!seen.insert(key).second) return;
      annotations.push_back(Json{{"id", counter++},
                                 {"video_id", video_id},
                                 {"category_id", categories.id_of(*category)},
                                 {"bbox", bbox},
                                 {"segmentation", segmentation},
                                 {"area", annotation.value("area", Json(0))},
                                 {"iscrowd", 0},
                                 {"frame_id", frame_id}});
    });
  }
}

}  // namespace

// Takes the text after the last "_", or the whole name when there is none. "a_b_12" gives 12, and
// "clip" gives nullopt. Only ValueError from parse_int is caught.
std::optional<std::int64_t> video_id_from_name(const std::string& video_name) {
  const auto underscore = video_name.rfind('_');
  const std::string last =
      underscore == std::string::npos ? video_name : video_name.substr(underscore + 1);
  try {
    return parse_int(last);
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

void write_video_coco_annotations(const std::string& local_path, const ItemList& dataset_items,
                                  const std::string& dataset_version) {
  const CategoryIndex categories(dataset_items, dataset_version);
  // counter and video_ids are recreated on each pass, so each file numbers its annotations from 1
  // and has its own video ids.
  for (const std::string split : {"train", "val", "test"}) {
    const std::string path = local_path + "/annotations/" + split + ".json";
    make_dirs(local_path + "/annotations");
    Json document = Json::object();
    document["annotations"] = Json::array();
    document["categories"] = categories.entries();
    document["videos"] = Json::array();
    document["info"] = info_block(split);
    std::int64_t counter = 1;
    VideoIds video_ids;

    // The naming checks come before the split check, so an unnamed item is warned about once per
    // split, even in splits it does not belong to.
    for (const Json& item : dataset_items) {
      const FirstFrame first = first_frame_of(item);
      if (first.frame == nullptr) {
        log_warning("Skipping video %s - it has no frames to name it by", item_label(item));
        continue;
      }
      const Json& location = required_member(*first.frame, "fileLocation", "frame entry");
      require_type(location.is_string(), "fileLocation", "a str");
      const std::string video_name = extract_video_name_from_url(location.get<std::string>());
      const auto name_id = video_id_from_name(video_name);
      if (!name_id) {
        log_warning("Could not extract ID from video name: %s", video_name);
        continue;
      }
      if (!has_split_annotations(item, dataset_version, split)) continue;
      const std::int64_t video_id = video_ids.claim(*name_id, video_name);
      document["videos"].push_back(video_entry(item, video_id, video_name, first.frame_count));
      add_item_annotations(document["annotations"], counter, item, video_id, categories,
                           dataset_version, split);
    }
    // The file is written even when no video fell into this split, leaving only categories and
    // info.
    write_json_file(path, document, JsonWriteOptions{.indent = 4});
    log_info("Saved %s annotations to %s", split, path);
  }
}

}  // namespace orvane_data_processing::train_export
