// Stage one of the clip-level importer: COCO-style video files into one
// typed record per annotated video.

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/coco_clip_import/coco_clip_import.hpp"
#include "format_readers/common/annotation_files.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/simdjson_values.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::coco_clip_import {
namespace {

using format_readers::array_of;
using format_readers::CocoIdKey;
using format_readers::CocoIdKeyHash;
using format_readers::element_as_float;
using format_readers::element_as_int;
using format_readers::element_id_key;
using format_readers::element_items;
using format_readers::element_kind_name;
using format_readers::element_text_form;
using format_readers::object_of;
using simdjson::dom::element;
using simdjson::dom::element_type;

constexpr const char* kUnknownCategory = "Unknown";

// The annotations of one frame of one video, in file order: a chain
// through IndexedFile::next_in_frame, which spares each frame a list.
struct FrameGroup {
  element frame_id;
  std::uint32_t first = 0;  // positions in IndexedFile::annotations
  std::uint32_t last = 0;
  std::uint32_t count = 0;
};

// The frames of one video, in the order of their first annotation.
struct VideoGroup {
  VideoGroup(element id, std::pmr::memory_resource* memory)
      : video_id(id), frames(memory), frame_index(memory) {}

  element video_id;
  std::pmr::vector<FrameGroup> frames;
  std::pmr::unordered_map<CocoIdKey, std::size_t, CocoIdKeyHash> frame_index;
};

// One file, indexed: what the records of its videos are built from. The
// grouping of a large file's annotations lives in an arena of its own.
struct IndexedFile {
  format_readers::RecordArena grouping;  // first: released after what it holds
  std::unordered_map<CocoIdKey, element, CocoIdKeyHash> videos;
  std::unordered_map<CocoIdKey, std::string, CocoIdKeyHash> categories;
  std::pmr::vector<element> annotations{grouping.memory()};  // the grouped ones
  std::pmr::vector<std::uint32_t> next_in_frame{grouping.memory()};
  std::pmr::vector<VideoGroup> groups{grouping.memory()};

  // Visits the annotations of `frame` in file order.
  template <typename Visit>
  void for_each_annotation(const FrameGroup& frame, Visit&& visit) const {
    std::uint32_t position = frame.first;
    for (std::uint32_t index = 0; index < frame.count; ++index) {
      visit(annotations[position]);
      position = next_in_frame[position];
    }
  }
};

// The fields of an annotation the record reads.
enum AnnotationField { kBbox, kSegmentation, kIscrowd, kConfidence, kArea, kCategoryId };
constexpr std::array<std::string_view, 6> kAnnotationFields = {
    "bbox", "segmentation", "iscrowd", "confidence", "area", "category_id"};

bool present(const std::optional<element>& value) {
  return value && value->type() != element_type::NULL_VALUE;
}

// Step five: the video index, the category map (with a bucket per name)
// and the grouping by (video id, frame id), into `file`.
void index_file(simdjson::dom::object top, element videos, element annotations,
                format_readers::ClasswiseSplitCounts& counts, IndexedFile& file) {
  format_readers::for_each_element(videos, [&](element video) {
    if (video.type() != element_type::OBJECT) return;
    if (const auto id = format_readers::object_member(object_of(video), "id")) {
      file.videos.insert_or_assign(element_id_key(*id), video);
    }
  });
  // Annotations that are no list end the file before any bucket is added.
  format_readers::require_iterable(annotations);

  // Ids in the order of their first listing: a later duplicate takes the
  // first one's place with its own name.
  std::vector<CocoIdKey> category_order;
  if (const auto categories = format_readers::object_member(top, "categories")) {
    for (const element category : element_items(*categories)) {
      if (category.type() != element_type::OBJECT) continue;
      const auto id = format_readers::object_member(object_of(category), "id");
      if (!id) continue;
      const auto name = format_readers::object_member(object_of(category), "name");
      if (!name) throw KeyError("name");
      CocoIdKey key = element_id_key(*id);
      const bool added = file.categories.insert_or_assign(key, element_text_form(*name)).second;
      if (added) category_order.push_back(std::move(key));
    }
  }
  for (const CocoIdKey& id : category_order) counts.add_category(file.categories.at(id));

  // Positions fit 32 bits: simdjson parses documents under 4 GiB.
  if (annotations.type() == element_type::ARRAY) {
    file.annotations.reserve(array_of(annotations).size());
    file.next_in_frame.reserve(file.annotations.capacity());
  }
  std::unordered_map<CocoIdKey, std::size_t, CocoIdKeyHash> video_index;
  format_readers::for_each_element(annotations, [&](element annotation) {
    if (annotation.type() != element_type::OBJECT) return;
    const auto [video_id, frame_id] =
        format_readers::object_members<2>(object_of(annotation), {"video_id", "frame_id"});
    if (!present(video_id) || !present(frame_id)) return;
    auto [video, video_added] =
        video_index.try_emplace(element_id_key(*video_id), file.groups.size());
    if (video_added) file.groups.emplace_back(*video_id, file.grouping.memory());
    VideoGroup& group = file.groups[video->second];
    auto [frame, frame_added] =
        group.frame_index.try_emplace(element_id_key(*frame_id), group.frames.size());
    if (frame_added) group.frames.push_back(FrameGroup{*frame_id});
    const auto position = static_cast<std::uint32_t>(file.annotations.size());
    file.annotations.push_back(annotation);
    file.next_in_frame.push_back(0);
    FrameGroup& chain = group.frames[frame->second];
    if (chain.count++ == 0) {
      chain.first = position;
    } else {
      file.next_in_frame[chain.last] = position;
    }
    chain.last = position;
  });
}

bool exactly_double(std::int64_t value) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 53;
  return value >= -kLimit && value <= kLimit;
}

// The raw segmentation, into the video's pool: polygons of plain numbers
// compactly, any other value (texts, objects, nested lists) whole.
// Coordinates of polygons must be numbers, as their floats are derived when
// the record is written.
MaskSpan read_segmentation(element value, MaskPool& pool) {
  const MaskPool::Mark mark = pool.mark();
  bool compact = value.type() == element_type::ARRAY;
  format_readers::for_each_element(value, [&](element polygon) {
    if (!compact) return;
    if (polygon.type() != element_type::ARRAY) {
      compact = false;
      return;
    }
    for (const element coordinate : array_of(polygon)) {
      const element_type type = coordinate.type();
      // Integers a double holds exactly; any other kind keeps the whole value.
      if (type == element_type::DOUBLE) {
        pool.add_value(coordinate.get_double().value_unsafe(), false);
      } else if (type == element_type::INT64 &&
                 exactly_double(coordinate.get_int64().value_unsafe())) {
        pool.add_value(static_cast<double>(coordinate.get_int64().value_unsafe()), true);
      } else {
        // Converted now: a coordinate that is no number drops the video.
        element_as_float(coordinate);
        compact = false;
        return;
      }
    }
    pool.end_polygon();
  });
  if (compact) return pool.span_since(mark);
  pool.cancel(mark);
  // What made the list irregular may come before coordinates that are no
  // numbers: each of those still drops the video.
  format_readers::for_each_element(value, [](element polygon) {
    if (polygon.type() != element_type::ARRAY) return;
    for (const element coordinate : array_of(polygon)) element_as_float(coordinate);
  });
  return pool.add_other(format_readers::to_json(value));
}

double crowd_flag(element flag) {
  switch (flag.type()) {
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
    case element_type::BOOL:
      return element_as_float(flag);
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

// The record of one annotation; nullopt for a box without exactly four
// numbers (skipped silently). Throws what drops the whole video.
std::optional<ClipAnnotation> read_annotation(element annotation, std::int64_t frame_id,
                                              const IndexedFile& file, MaskPool& masks) {
  const auto fields = format_readers::object_members(object_of(annotation), kAnnotationFields);
  std::array<double, 4> box{};
  std::size_t numbers = 0;
  if (fields[kBbox]) {
    format_readers::for_each_element(*fields[kBbox], [&](element value) {
      const double number = element_as_float(value);
      if (numbers < 4) box[numbers] = number;
      ++numbers;
    });
  }
  if (numbers != 4) return std::nullopt;

  ClipAnnotation record;
  const std::string id = generate_short_uuid();
  if (id.size() != record.id.size())
    throw Error("a short id of " + std::to_string(id.size()) + " characters");
  std::copy(id.begin(), id.end(), record.id.begin());
  record.frame_id = frame_id;
  record.bbox = box;
  record.area = box[2] * box[3];
  if (fields[kSegmentation]) record.masks = read_segmentation(*fields[kSegmentation], masks);
  if (!fields[kIscrowd]) {
    record.is_crowd.add(0.0);
  } else if (fields[kIscrowd]->type() == element_type::ARRAY) {
    for (const element flag : array_of(*fields[kIscrowd])) record.is_crowd.add(crowd_flag(flag));
  } else {
    record.is_crowd.add(crowd_flag(*fields[kIscrowd]));
  }
  if (fields[kConfidence]) record.confidence = element_as_float(*fields[kConfidence]);
  if (fields[kArea]) record.area = element_as_float(*fields[kArea]);
  record.category = kUnknownCategory;
  if (fields[kCategoryId]) {
    const auto found = file.categories.find(element_id_key(*fields[kCategoryId]));
    if (found != file.categories.end()) record.category = found->second;
  }
  return record;
}

std::string require_text_name(const Json& file_name) {
  if (!file_name.is_string()) {
    throw TypeError("expected str, bytes or os.PathLike object, not " + json_type_name(file_name));
  }
  return file_name.get<std::string>();
}

// Steps six to ten for one video: its record, made in `memory`, with the
// counts of its annotations added as they are built.
ClipVideoDetails build_video(const VideoGroup& group, element video, const std::string& path,
                             const IndexedFile& file, std::pmr::memory_resource* memory,
                             format_readers::ClasswiseSplitCounts& counts) {
  const simdjson::dom::object fields = object_of(video);
  ClipVideoDetails record(memory);
  record.split_type = platform::get_corresponding_split_type(path, false);
  if (!format_readers::split_type_index(record.split_type)) {
    throw KeyError(record.split_type);
  }
  record.base_folder = path_join({path_dirname(path), record.split_type});

  const auto file_name = format_readers::object_member(fields, "file_name");
  record.file_name = file_name ? format_readers::to_json(*file_name) : Json("unknown");
  record.file_name_text = to_text(record.file_name);
  const std::string name = require_text_name(record.file_name);
  record.frame_stem = path_splitext(name).first;
  record.file_location = path_join({record.base_folder, name});
  if (const auto fps = format_readers::object_member(fields, "fps")) {
    record.fps = element_as_float(*fps);
  }
  if (const auto frames = format_readers::object_member(fields, "frames")) {
    record.total_frames = element_as_int(*frames);
  }
  if (const auto duration = format_readers::object_member(fields, "duration")) {
    record.duration_seconds = element_as_float(*duration);
  }
  const auto height = format_readers::object_member(fields, "height");
  const auto width = format_readers::object_member(fields, "width");
  if (height && width) {
    record.video_height = element_as_int(*height);
    record.video_width = element_as_int(*width);
  }

  for (const FrameGroup& frame : group.frames) {
    const std::int64_t frame_number = element_as_int(frame.frame_id);
    ClipFrameRecords& records = record.frame_records(element_text_form(frame.frame_id));
    records.reserve(records.size() + frame.count);
    file.for_each_annotation(frame, [&](element annotation) {
      std::optional<ClipAnnotation> built =
          read_annotation(annotation, frame_number, file, record.masks);
      if (!built) return;
      if (!counts.contains(built->category)) counts.add_category(built->category);
      counts.count(built->category, record.split_type);
      records.push_back(std::move(*built));
    });
  }
  return record;
}

// Step eleven: a second record under the key adds its frames' records to
// the stored one, which keeps everything else.
void store_video(ClipVideosDetails& details, ClipVideoDetails record) {
  std::string key = record.split_type + "/" + record.file_name_text;
  ClipVideoDetails* stored = details.find(key);
  if (stored == nullptr) {
    details.store(std::move(key), std::move(record));
    return;
  }
  const auto [polygon_offset, other_offset] = stored->masks.append(std::move(record.masks));
  for (auto& [frame_key, records] : record.annotation) {
    ClipFrameRecords& target = stored->frame_records(frame_key);
    for (ClipAnnotation& annotation : records) {
      if (annotation.masks.other >= 0) {
        annotation.masks.other += other_offset;
      } else {
        annotation.masks.first += polygon_offset;
      }
      target.push_back(std::move(annotation));
    }
  }
}

// One file (steps four to eleven). Returns normally for the files that are
// logged and skipped; throws what ends the file's work.
void read_file(const std::string& path, ClipVideosResult& result) {
  simdjson::dom::parser parser;
  const std::optional<simdjson::dom::object> parsed =
      format_readers::parse_top_level_object(parser, format_readers::read_json_text(path), path);
  if (!parsed) return;
  const simdjson::dom::object top = *parsed;
  const auto videos_value = format_readers::object_member(top, "videos");
  const auto annotations_value = format_readers::object_member(top, "annotations");
  if (!videos_value || !format_readers::element_is_truthy(*videos_value) || !annotations_value ||
      !format_readers::element_is_truthy(*annotations_value)) {
    log_error("Missing videos or annotations in %s", escape_unprintable(path));
    return;
  }
  IndexedFile file;
  index_file(top, *videos_value, *annotations_value, result.classwise_stats, file);

  for (const VideoGroup& group : file.groups) {
    const auto video = file.videos.find(element_id_key(group.video_id));
    if (video == file.videos.end()) continue;
    try {
      store_video(result.videos_details,
                  build_video(group, video->second, path, file,
                              result.videos_details.record_memory(), result.classwise_stats));
    } catch (const std::exception& error) {
      log_error("Error processing video annotation: %s", escape_unprintable(error.what()));
    }
  }
}

}  // namespace

ClipVideosResult get_msococo_videos_details(const std::vector<std::string>& annotation_files) {
  ClipVideosResult result;
  const bool listed = format_readers::read_each_annotation_file(
      annotation_files, "video annotation",
      [&](const std::string& path, const std::string& shown_path) {
        try {
          read_file(path, result);
        } catch (const std::exception& error) {
          log_error("Error processing file %s: %s", shown_path, escape_unprintable(error.what()));
        }
      });
  if (!listed) return result;
  log_info("\nFinal summary:");
  log_info("Complete videos: %d", result.videos_details.size());
  log_info("Missing annotations: %d", result.missing_annotations.size());
  log_info("Missing metadata: %d", 0);
  return result;
}

}  // namespace orvane_data_processing::coco_clip_import
