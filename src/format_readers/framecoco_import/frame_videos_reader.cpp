// Stage one of the frame-based importer: per-split COCO-style video files
// into one record per annotated video.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "format_readers/framecoco_import/framecoco_import.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::framecoco_import {
namespace {

using format_readers::CocoIdKey;
using format_readers::CocoIdKeyHash;
using format_readers::element_id_key;
using format_readers::element_items;
using format_readers::object_of;
using simdjson::dom::element;
using simdjson::dom::element_type;

// The category given to an annotation whose category_id matches no listed category.
constexpr const char* kUnknownCategory = "unknown";

// Every frame of a video is an image in its folder, and every frame without
// an annotation is listed: a count beyond any folder of frames (over nine
// hours at 30 frames per second) is refused rather than listed.
constexpr std::int64_t kMaxVideoFrames = 1'000'000;

// The split a file's base name selects; nullopt for a metadata file.
std::optional<std::string> split_of_file(const std::string& path) {
  // Matching runs on the lowercased base name, with train, val and test tried in that order before
  // metadata. For example, "TrainVal.json" gives "train", "metadata_test.json" gives "test",
  // "video_metadata.json" gives nullopt and "ann.json" gives "unassigned".
  const std::string name = format_readers::ascii_lower(path_basename(path));
  for (const char* split : {"train", "val", "test"}) {
    if (name.find(split) != std::string::npos) return std::string(split);
  }
  if (name.find("metadata") != std::string::npos) return std::nullopt;
  return std::string("unassigned");
}

// The path up to its last "/", trailing slashes dropped unless it is all
// slashes; empty without a "/".
std::string folder_of_file(const std::string& path) {
  // Examples: "a/b/c.json" gives "a/b", "a//c.json" gives "a", "/c.json" gives "/" and "c.json"
  // gives "".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string folder = path.substr(0, slash + 1);
  const std::size_t last_kept = folder.find_last_not_of('/');
  return last_kept == std::string::npos ? folder : folder.substr(0, last_kept + 1);
}

// A non-object throws TypeError and a missing key throws KeyError carrying that key.
const Json& required(const Json& object, const char* key) {
  if (!object.is_object()) {
    throw TypeError("'" + json_type_name(object) + "' object is not subscriptable");
  }
  const auto found = object.find(key);
  if (found == object.end()) throw KeyError(key);
  return *found;
}

// Truth values count as numbers throughout this reader, with true read as 1 and false as 0.
bool is_number(const Json& value) {
  return value.is_number() || value.is_boolean();
}

double number_of(const Json& value, const char* what) {
  if (!is_number(value)) {
    throw TypeError(std::string(what) + " must be a number, not " + json_type_name(value));
  }
  return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
}

// An absent key gives an empty list and a non-list throws TypeError. The list is returned as a
// copy.
Json list_or_empty(const Json& object, const char* key) {
  const Json* value = find_key(object, key);
  if (value == nullptr) return Json::array();
  if (!value->is_array()) {
    throw TypeError(std::string(key) + " must be a list, not " + json_type_name(*value));
  }
  return *value;
}

// isCrowd: a list as given, else a list of the one value (0 when absent);
// numbers and truth values become reals, anything else the integer 0.
Json crowd_flags(const Json& annotation) {
  // Examples: iscrowd 1 gives [1.0], an absent key gives [0.0], and ["x", true] gives [0, 1.0].
  const Json* iscrowd = find_key(annotation, "iscrowd");
  const Json values = iscrowd == nullptr    ? Json::array({0})
                      : iscrowd->is_array() ? *iscrowd
                                            : Json::array({*iscrowd});
  Json flags = Json::array();
  for (const Json& value : values) {
    if (is_number(value)) {
      flags.push_back(number_of(value, "iscrowd"));
    } else {
      flags.push_back(0);
    }
  }
  return flags;
}

// The box as read and its height, width and centre.
void write_box(Json& record, const Json& annotation) {
  // Every bbox value must be a number: each one is converted only to check it, and the result is
  // discarded. For example, [10, 20, 30, 40] gives width 30, height 40 and center [25, 40]. With
  // fewer than four values, the sizes present are copied and the center is an empty list.
  const Json* bbox = find_key(annotation, "bbox");
  if (bbox == nullptr) {
    record["bbox"] = Json::array();
    record["height"] = 0;
    record["width"] = 0;
    record["center"] = Json::array();
    return;
  }
  if (!bbox->is_array()) throw TypeError("bbox must be a list, not " + json_type_name(*bbox));
  for (const Json& value : *bbox) number_of(value, "a bbox value");
  record["bbox"] = *bbox;
  record["height"] = bbox->size() > 3 ? (*bbox)[3] : Json(0);
  record["width"] = bbox->size() > 2 ? (*bbox)[2] : Json(0);
  if (bbox->size() > 3) {
    const double x = number_of((*bbox)[0], "x");
    const double y = number_of((*bbox)[1], "y");
    const double width = number_of((*bbox)[2], "width");
    const double height = number_of((*bbox)[3], "height");
    record["center"] = Json::array({x + width / 2.0, y + height / 2.0});
  } else {
    record["center"] = Json::array();
  }
}

// One file's categories, videos and annotation groups.
struct FileIndex {
  // Keyed by id; a later category or video with the same id replaces the earlier one.
  std::unordered_map<CocoIdKey, Json, CocoIdKeyHash> category_names;
  std::unordered_map<CocoIdKey, Json, CocoIdKeyHash> videos;
  // Annotation groups keep the order in which each video id first appears, and annotations keep
  // file order within a group.
  std::vector<std::pair<Json, std::vector<Json>>> groups;  // video id, annotations
};

FileIndex index_file(const Json& document) {
  FileIndex index;
  for (const Json& category : list_or_empty(document, "categories")) {
    index.category_names.insert_or_assign(CocoIdKey::from_json(required(category, "id")),
                                          required(category, "name"));
  }
  for (const Json& video : list_or_empty(document, "videos")) {
    index.videos.insert_or_assign(CocoIdKey::from_json(required(video, "id")), video);
  }
  std::unordered_map<CocoIdKey, std::size_t, CocoIdKeyHash> group_of;
  for (const Json& annotation : list_or_empty(document, "annotations")) {
    const Json& video_id = required(annotation, "video_id");
    // The new position equals the current group count, so it points at the group appended on the
    // next line.
    const auto [found, added] =
        group_of.try_emplace(CocoIdKey::from_json(video_id), index.groups.size());
    if (added) index.groups.emplace_back(video_id, std::vector<Json>{});
    index.groups[found->second].second.push_back(annotation);
  }
  return index;
}

// Collects every file's videos, missing frames and counts into one result, which finish hands out.
class Reader {
 public:
  // The existence check comes before the name check, so a missing metadata file is still logged.
  // Each file's groups are written into the shared result, so files read later add to videos that
  // earlier files recorded.
  void read(const std::string& path) {
    if (!format_readers::path_exists(path)) {
      log_warning("Annotation file not found: %s", escape_unprintable(path));
      return;
    }
    const std::optional<std::string> split = split_of_file(path);
    if (!split) return;
    const format_readers::AnnotationText text = format_readers::read_json_text(path);
    simdjson::dom::parser parser;
    const Json document =
        format_readers::to_json(format_readers::parse_json_document(parser, text));
    if (!document.is_object()) {
      throw TypeError("the top level is a " + json_type_name(document) + ", not a JSON object");
    }
    const FileIndex index = index_file(document);
    const std::string folder = folder_of_file(path);
    for (const auto& [video_id, annotations] : index.groups) {
      read_group(video_id, annotations, index, *split, folder);
    }
  }

  // Moves the result out; the Reader holds nothing useful afterwards, so this is called once,
  // after the last read.
  VideoAnnotations finish() {
    log_info("Complete video sequences: %d", result_.video_count());
    log_info("Frames missing annotations: %d", result_.missing_annotations.size());
    log_info("Class-wise statistics: %s", to_text(result_.classwise_stats.to_json()));
    return std::move(result_);
  }

 private:
  // Video ids missing from the file's own video list are logged and skipped. All five video keys
  // must be present. A zero fps or a frame count above the cap throws and fails the whole call.
  void read_group(const Json& video_id, const std::vector<Json>& annotations,
                  const FileIndex& index, const std::string& split, const std::string& folder) {
    const auto video_found = index.videos.find(CocoIdKey::from_json(video_id));
    if (video_found == index.videos.end()) {
      log_warning("Video ID %s not found in metadata.", escape_unprintable(to_text(video_id)));
      return;
    }
    const Json& video = video_found->second;
    const Json& file_name = required(video, "file_name");
    const Json& fps = required(video, "fps");
    const Json& width = required(video, "width");
    const Json& height = required(video, "height");
    const Json& frames = required(video, "frames");
    if (!file_name.is_string()) {
      throw TypeError("file_name must be a text, not " + json_type_name(file_name));
    }
    // Real-valued frame counts are refused, while truth values are taken as 1 or 0.
    if (!frames.is_number_integer() && !frames.is_boolean()) {
      throw TypeError("frames must be an integer, not " + json_type_name(frames));
    }
    const double rate = number_of(fps, "fps");
    if (rate == 0.0) throw ValueError("division by zero: the fps of a video is 0");
    const std::int64_t frame_count =
        frames.is_boolean() ? (frames.get<bool>() ? 1 : 0) : frames.get<std::int64_t>();
    if (frame_count > kMaxVideoFrames) {
      throw ValueError("video " + escape_unprintable(to_text(video_id)) + " has " +
                       std::to_string(frame_count) + " frames, more than " +
                       std::to_string(kMaxVideoFrames) + " that a frame folder can hold");
    }
    // The extension is dropped, so "cat.mp4" becomes the name "cat". This name, not the id,
    // identifies the video within a split.
    const std::string video_name = path_splitext(file_name.get<std::string>()).first;

    SplitVideos& videos = result_.complete_videos[*format_readers::split_type_index(split)];
    FrameVideoDetails* record = videos.find(video_name);
    // The first group recorded under a name in a split fixes the video's fields; later groups with
    // the same name only add annotations.
    if (record == nullptr) {
      FrameVideoDetails created;
      created.sequence_name = video_name;
      created.split_type = split;
      created.total_frames = frames;
      created.frame_rate = fps;
      created.duration_seconds = static_cast<double>(frame_count) / rate;
      created.video_height = height;
      created.video_width = width;
      record = &videos.store(video_name, std::move(created));
    }

    // Frame order, stable within a frame.
    std::vector<std::pair<double, const Json*>> sorted;
    // Annotations are stable-sorted by numeric frame_id, so several on one frame keep their file
    // order.
    sorted.reserve(annotations.size());
    for (const Json& annotation : annotations) {
      sorted.emplace_back(number_of(required(annotation, "frame_id"), "frame_id"), &annotation);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // Example: folder "data/ann" and video "cat" give "data/ann/cat/", with frame files such as
    // "cat_12.jpg".
    const std::string frames_folder = folder + "/" + video_name + "/";
    std::unordered_set<double> annotated;
    for (std::size_t position = 0; position < sorted.size(); ++position) {
      const auto& [frame_number, annotation] = sorted[position];
      const Json& frame_id = required(*annotation, "frame_id");
      const Json& category_id = required(*annotation, "category_id");
      const auto name = index.category_names.find(CocoIdKey::from_json(category_id));
      const Json category =
          name != index.category_names.end() ? name->second : Json(kUnknownCategory);
      const std::string category_text = to_text(category);
      result_.classwise_stats.add_category(category_text);
      result_.classwise_stats.count(category_text, split);

      // Each record spans from its frame to the next record's frame, and the last one runs to the
      // end of the video. For example, at rate 10 with 100 frames, frames 5 and 12 give [0.5, 1.2]
      // and [1.2, 10.0]. Records sharing a frame get zero length except the last of them. Values
      // are rounded half to even at four places.
      const double start = frame_number / rate;
      const double end = position + 1 < sorted.size() ? sorted[position + 1].first / rate
                                                      : static_cast<double>(frame_count) / rate;
      const std::string key = to_text(frame_id);
      const std::string frame_file = video_name + "_" + key + ".jpg";
      Json record_json = Json::object();
      record_json["id"] = generate_short_uuid();
      const Json* segmentation = find_key(*annotation, "segmentation");
      record_json["segmentation"] = segmentation != nullptr ? *segmentation : Json::array();
      record_json["order_id"] = frame_id;
      record_json["file_name"] = frame_file;
      record_json["file_location"] = frames_folder + frame_file;
      record_json["isCrowd"] = crowd_flags(*annotation);
      record_json["confidence"] = 0.0;
      write_box(record_json, *annotation);
      const Json* area = find_key(*annotation, "area");
      record_json["area"] = area != nullptr ? *area : Json(0.0);
      record_json["category"] = category;
      record_json["masks"] = Json::array();
      record_json["visibility"] = 1.0;
      record_json["duration"] = Json::array({round_half_even(start, 4), round_half_even(end, 4)});

      // The list for a frame key is created by the first record for that frame.
      Json* list = record->annotation.find(key);
      if (list == nullptr) list = &record->annotation.store(key, Json::array());
      list->push_back(std::move(record_json));
      annotated.insert(frame_number);
    }
    // Every number from 0 up to frame_count that no record named is listed as missing. It also
    // gets an empty annotation list unless its key already exists, so later merges find every
    // frame key.
    for (std::int64_t n = 0; n < frame_count; ++n) {
      if (annotated.contains(static_cast<double>(n))) continue;
      const std::string key = std::to_string(n);
      result_.missing_annotations.push_back(frames_folder + video_name + "_" + key + ".jpg");
      if (!record->annotation.contains(key)) record->annotation.store(key, Json::array());
    }
  }

  VideoAnnotations result_;
};

}  // namespace

// Returns nullptr for any text that split_type_index does not recognise.
const SplitVideos* VideoAnnotations::split(std::string_view split_type) const {
  const auto index = format_readers::split_type_index(split_type);
  return index ? &complete_videos[*index] : nullptr;
}

std::size_t VideoAnnotations::video_count() const {
  std::size_t count = 0;
  for (const SplitVideos& videos : complete_videos) count += videos.size();
  return count;
}

// Every split gets a key, including splits with no videos, in kSplitTypes order.
Json VideoAnnotations::complete_videos_json() const {
  Json json = Json::object();
  for (std::size_t index = 0; index < complete_videos.size(); ++index) {
    Json& videos = json[std::string(format_readers::kSplitTypes[index])] = Json::object();
    for (const auto& [name, record] : complete_videos[index]) videos[name] = record.to_json();
  }
  return json;
}

Json FrameVideoDetails::video_fields() const {
  return format_readers::video_details_fields(sequence_name, split_type, total_frames, frame_rate,
                                              duration_seconds, video_height, video_width);
}

Json FrameVideoDetails::to_json() const {
  Json json = video_fields();
  Json& frames = json["annotation"] = Json::object();
  // Frame keys come out in the index's own iteration order, with each list copied.
  for (const auto& [key, records] : annotation) frames[key] = records;
  return json;
}

// Files are read in the given order, and any exception from one file propagates, so no partial
// result is returned.
VideoAnnotations get_video_mscoco_annotations(const std::vector<std::string>& annotation_paths) {
  Reader reader;
  for (const std::string& path : annotation_paths) reader.read(path);
  return reader.finish();
}

}  // namespace orvane_data_processing::framecoco_import
