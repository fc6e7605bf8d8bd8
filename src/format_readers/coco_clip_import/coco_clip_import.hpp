#pragma once
// The clip-level COCO video importer (library coco_clip_import): datasets of
// whole videos with COCO-style annotation files that list videos,
// categories and per-frame boxes.
//
// Stage one, get_msococo_videos_details: each file is parsed whole
// (simdjson), its annotations grouped by (video id, frame id) through hash
// tables, and one typed record is built per annotated video, keyed
// "<split>/<file_name>" (the split taken from the file's path). The boxes
// of a large file run to millions: their records live in one arena per
// details map. Records become ordered Json only where an item receives
// them, so one details map serves every worker thread.
//
// Stage two, add_mscoco_dataset_items_details: each frame entry of an item
// that the details know (by the frame's `filename` and key) takes the keys
// of that frame's first annotation record, and the item takes the
// video-level fields. The frame lookup is built once per details map
// (ClipFrameLookup) and shared read-only by every call.

#include <array>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/box_geometry.hpp"
#include "format_readers/common/coco_id_key.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/importer_records.hpp"
#include "format_readers/common/large_buffers.hpp"

namespace orvane_data_processing::coco_clip_import {

// Where one annotation's raw `segmentation` lies in its video's MaskPool.
struct MaskSpan {
  std::uint32_t first = 0;  // polygons [first, first + count)
  std::uint32_t count = 0;
  std::int32_t other = -1;  // or this index of the pool's other values
};

// The raw `segmentation` values of one video's annotations, side by side:
// polygons of plain numbers (the common case) as numbers with their kind,
// any other value whole, as Json. One pool per video spares each box its
// own allocations.
class MaskPool {
 public:
  explicit MaskPool(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : values_(memory), integers_(memory), ends_(memory) {}

  std::pmr::memory_resource* memory() const noexcept { return values_.get_allocator().resource(); }

  // A polygon list being added; `cancel` drops what it added.
  struct Mark {
    std::size_t values;
    std::size_t polygons;
  };
  Mark mark() const noexcept { return {values_.size(), ends_.size()}; }
  void add_value(double value, bool integer) {
    values_.push_back(value);
    integers_.push_back(integer);
  }
  void end_polygon() { ends_.push_back(static_cast<std::uint32_t>(values_.size())); }
  void cancel(const Mark& mark);
  // The polygons added since `mark`.
  MaskSpan span_since(const Mark& mark) const;
  MaskSpan add_other(Json value);

  // As read; [] for an empty span.
  Json raw_json(const MaskSpan& span) const;
  // Every element that is a list, in floats.
  Json float_polygons(const MaskSpan& span) const;

  // Appends `other`'s values; returns the span offsets that moved records
  // of `other` add to their own: {polygons, others}.
  std::pair<std::uint32_t, std::int32_t> append(MaskPool&& other);

 private:
  std::size_t polygon_start(std::size_t polygon) const {
    return polygon == 0 ? 0 : ends_[polygon - 1];
  }

  std::pmr::vector<double> values_;
  std::pmr::vector<bool> integers_;
  std::pmr::vector<std::uint32_t> ends_;  // one past each polygon's last value
  std::vector<Json> others_;
};

// isCrowd as read: one flag in place (the common case), any further ones
// beside it. NaN stands for an element that is no number (written 0).
class CrowdFlags {
 public:
  void add(double flag) {
    if (count_++ == 0) {
      first_ = flag;
    } else {
      more_.push_back(flag);
    }
  }
  Json to_json() const;

 private:
  double first_ = 0.0;
  std::uint32_t count_ = 0;
  std::vector<double> more_;
};

// One box of one frame, as read. The file names and locations of the record
// are the frame's, its height, width and centre the box's
// (ClipVideoDetails::annotation_json derives them).
struct ClipAnnotation {
  std::array<char, 22> id{};  // a new short unique id
  std::int64_t frame_id = 0;
  MaskSpan masks;  // the raw `segmentation`, in the video's pool
  CrowdFlags is_crowd;
  double confidence = 0.0;
  std::array<double, 4> bbox{};
  double area = 0.0;  // the file's own when given, else the box's
  std::string category;
};

using ClipFrameRecords = std::pmr::vector<ClipAnnotation>;

// The per-video record of this reader. Its frames' records and masks are
// made in `memory`.
struct ClipVideoDetails {
  explicit ClipVideoDetails(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : masks(memory) {}

  std::string split_type;
  Json file_name;              // as read ("unknown" when absent)
  std::string file_name_text;  // its text form
  std::string frame_stem;      // file_name without its last extension
  std::string base_folder;     // the annotation file's folder joined with the split
  std::string file_location;
  double fps = 0.0;
  std::int64_t total_frames = 0;
  double duration_seconds = 0.0;
  // Frame key (the frame id's text form) -> its records, in first-seen order.
  format_readers::DetailsIndex<ClipFrameRecords> annotation;
  std::optional<std::int64_t> video_height;  // both or neither
  std::optional<std::int64_t> video_width;
  MaskPool masks;  // the raw segmentations of the annotations

  // The records of the frame `frame_key`, added (empty, last) when new.
  ClipFrameRecords& frame_records(std::string frame_key);
  // splitType, file_name, file_location, fps, total_frames,
  // duration_seconds and, when known, video_height and video_width.
  Json video_fields() const;
  // The fourteen keys of one record of the frame `frame_key`.
  Json annotation_json(std::string_view frame_key, const ClipAnnotation& record) const;
  // The whole record, `annotation` in seventh place.
  Json to_json() const;
};

// The records of a read, keyed "<split>/<file_name text>", in the order
// first stored, and the arena their frames' records live in. A record
// stored here is made with record_memory().
class ClipVideosDetails {
 public:
  ClipVideosDetails() : memory_(std::make_unique<format_readers::RecordArena>()) {}
  ClipVideosDetails(ClipVideosDetails&&) = default;
  // The records go before the arena they live in.
  ClipVideosDetails& operator=(ClipVideosDetails&& other) noexcept {
    videos_ = std::move(other.videos_);
    memory_ = std::move(other.memory_);
    return *this;
  }

  std::pmr::memory_resource* record_memory() const noexcept {
    return memory_ ? memory_->memory() : std::pmr::get_default_resource();
  }

  ClipVideoDetails& store(std::string key, ClipVideoDetails record) {
    return videos_.store(std::move(key), std::move(record));
  }
  const ClipVideoDetails* find(std::string_view key) const { return videos_.find(key); }
  ClipVideoDetails* find(std::string_view key) { return videos_.find(key); }
  std::size_t size() const noexcept { return videos_.size(); }
  bool empty() const noexcept { return videos_.empty(); }
  auto begin() const { return videos_.begin(); }
  auto end() const { return videos_.end(); }

 private:
  std::unique_ptr<format_readers::RecordArena> memory_;  // first: released after the records
  format_readers::DetailsIndex<ClipVideoDetails> videos_;
};

struct ClipVideosResult {
  ClipVideosDetails videos_details;
  std::vector<std::string> missing_annotations;  // always empty: nothing is recorded there
  format_readers::ClasswiseSplitCounts classwise_stats;
};

ClipVideosResult get_msococo_videos_details(const std::vector<std::string>& annotation_files);

// The frames of a details map by (video file name, frame key), built once
// and read by any number of threads. File names compare by value (1, 1.0
// and true are one name; "1" another); frame keys as text.
class ClipFrameLookup {
 public:
  explicit ClipFrameLookup(const ClipVideosDetails& details);

  struct Match {
    const ClipVideoDetails* video = nullptr;
    const ClipFrameRecords* records = nullptr;
    const Json* video_fields = nullptr;  // the video's fields, made once
  };

  // The frame `frame_key` of the video named `file_name`. Of two videos of
  // that name (one per split), the one of `split` when there is one, else
  // the later one in the details. A frame whose records are all gone (every
  // box skipped) counts as not found. TypeError for a list or object name.
  std::optional<Match> find(const Json& file_name, const std::string& frame_key,
                            std::string_view split) const;

 private:
  struct Key {
    format_readers::CocoIdKey file_name;
    std::string frame_key;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct Candidate {
    Match match;
    std::string_view split;
  };

  std::vector<Json> fields_;  // one per video, in details order
  std::unordered_map<Key, std::vector<Candidate>, KeyHash> frames_;
};

// Merges the details into each item of the batch (changed in place) and
// returns {"sample_details": item, "is_complete": bool} per item, in order.
// Complete: video_height, video_width, fps, total_frames and
// duration_seconds all present and not null.
Json add_mscoco_dataset_items_details(Json batch_dataset_items, const ClipFrameLookup& lookup);

// Every record of the item's matched frames, in walk order (entries in
// order, frames in map order, each frame's records in order): what the
// ingest road sends as the item's annotations.
Json matched_frame_annotations(const Json& item, const ClipFrameLookup& lookup);

// The split of the item's video location (the split a file name shared
// by two splits resolves to); empty when the item names no video location.
std::string item_video_split(const Json& item);

}  // namespace orvane_data_processing::coco_clip_import
