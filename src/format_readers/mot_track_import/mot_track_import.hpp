#pragma once
// The MOT importer (input type "mot"). A MOT dataset keeps one folder per
// video below a split folder ("train", "test" or "val"), each with a
// sequence-information file ("seqinfo.ini"), a ground-truth file
// ("gt/gt.txt", one tracked box per line) and its frames in "img1".
//
//   stage one   get_mot_annotations: every ".txt" and ".ini" file renamed so
//               that its name carries split and video (rename_mot_file), the
//               pairs read (parse_seqinfo, parse_gt) into one record per
//               video, and the distinct tracked objects counted per category
//   stage two   add_mot_dataset_items_details: each frame of each video
//               item finds its video by the folder two levels above its
//               file, takes the frame's boxes, and the item the video's
//               fields; only items with an annotated frame are kept
//
// Split and video of a file are read from its path (the deepest split folder
// and the folder after it), never from the renamed base name, so a file
// renamed on the user's side with another suffix is placed all the same.
// Records stay typed until an item receives them: one details object serves
// every merge worker, read-only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/split_tally.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {

// ---- sequence information ---------------------------------------------------

// Section "Sequence" of a "seqinfo.ini".
struct SequenceInfo {
  std::string sequence_name;
  std::int64_t frame_rate = 0;
  std::int64_t total_frames = 0;
  std::int64_t video_width = 0;
  std::int64_t video_height = 0;

  // {"sequence_name", "frame_rate", "total_frames", "video_width", "video_height"}.
  Json to_json() const;
};

// nullopt (logged "Seqinfo file not found: %s" or "Error parsing seqinfo
// file %s: %s") for a missing file, a missing section or key, a value that
// is no integer, or text that is not UTF-8. A file that is not well-formed
// INI text raises IniSyntaxError.
std::optional<SequenceInfo> parse_seqinfo(const std::string& seqinfo_path);

// ---- ground truth -----------------------------------------------------------

// One line of a ground-truth file: frame,track,left,top,width,height,conf,class,visibility.
struct MotAnnotation {
  std::int64_t frame = 0;
  std::string track_id;  // as written
  std::array<double, 4> bbox{};
  double confidence = 0.0;
  std::string category;  // as written
  double visibility = 0.0;

  // The frame's image name: the frame number zero-filled to six, ".jpg".
  std::string file_name() const;
  // The sixteen-key record; `img_dir` is the folder of the frame images.
  Json to_json(std::string_view img_dir) const;
};

// Annotations by frame number, frames in the order they first occur.
class GroundTruth {
 public:
  GroundTruth() = default;
  explicit GroundTruth(std::string img_dir) : img_dir_(std::move(img_dir)) {}

  void add(MotAnnotation annotation);
  // The frame's annotations in file order, or nullptr.
  const std::vector<MotAnnotation>* find(std::int64_t frame) const;
  std::size_t frame_count() const noexcept { return frames_.size(); }
  bool empty() const noexcept { return frames_.empty(); }
  const std::vector<std::pair<std::int64_t, std::vector<MotAnnotation>>>& frames() const {
    return frames_;
  }
  const std::string& img_dir() const noexcept { return img_dir_; }

  // {"<frame>": [records]}.
  Json to_json() const;

 private:
  std::string img_dir_;
  std::vector<std::pair<std::int64_t, std::vector<MotAnnotation>>> frames_;
  std::unordered_map<std::int64_t, std::size_t> index_;
};

// Reads a ground-truth file line by line. Never raises: a line without
// exactly nine fields is skipped ("Skipping malformed line in %s: %s"); a
// missing file gives nothing ("Ground truth file not found: %s"); any other
// failure (a field that does not convert, text that is not UTF-8) ends the
// reading ("Error parsing ground truth file %s: %s") with the records read
// before it. A leading byte-order mark is skipped.
GroundTruth parse_gt(const std::string& gt_path, const std::string& img_dir);

// ---- renaming ---------------------------------------------------------------

// Where a file lies: its deepest split folder and the component after it.
struct MotPlacement {
  std::string split;
  std::string video;
};
// nullopt when the path has no split folder with a component after it.
std::optional<MotPlacement> mot_placement(std::string_view path);

// A ".txt" or ".ini" file (any letter case) gets "_<split>_<video>" before
// its extension, on disk, unless its stem ends with that already; other
// files are returned unchanged. ValueError("Could not determine video folder
// from path") when the path has no placement; IoError when a file of the new
// name exists (nothing is replaced). Returns the file's path after the call.
std::string rename_mot_file(const std::string& file_path);

// ---- stage one --------------------------------------------------------------

struct MotVideoRecord {
  std::string sequence_name;  // the video folder
  std::string split_type;     // the split folder
  std::int64_t total_frames = 0;
  std::int64_t frame_rate = 0;
  double duration_seconds = 0.0;
  std::int64_t video_height = 0;
  std::int64_t video_width = 0;
  GroundTruth ground_truth;  // frames outside 1..total_frames are never served

  // Annotations of frame `frame` (1..total_frames), or nullptr.
  const std::vector<MotAnnotation>* frame_annotations(std::int64_t frame) const;
  // The seven fields an item takes: sequence_name .. video_width.
  Json fields_json() const;
  // The eight-key record, "annotation" holding every frame 1..total_frames.
  Json to_json() const;
};

struct MotDetails {
  // By video name; "split/name" for a name met in several splits.
  DetailsIndex<MotVideoRecord> videos;
  // Distinct (category, track) objects per category, by split.
  SplitTally class_stats;

  // {name: record}, as the records' to_json give them.
  Json videos_json() const;
};

// Renames the dataset's files in place, then reads every video's pair. A
// ".txt" or ".ini" file outside every split folder is left alone with a
// warning; a video whose sequence information cannot be used (missing
// keys, INI syntax error, frame rate 0) is skipped with an error naming the
// file. Raises what the renaming raises otherwise.
MotDetails get_mot_annotations(const std::vector<std::string>& dataset_paths);

// ---- stage two --------------------------------------------------------------

// The video folder of a frame: the folder two levels above the file (for a
// URL, of its path). nullopt for an empty location; "" when the location
// has too few folders.
std::optional<std::string> extract_video_identifier(std::string_view path);

// Merges the details into a batch of video items (a Json list): each frame
// that finds its video ("<split folder>/<video>" first, then "<video>")
// and holds annotations gets `annotations`; the item takes the video's
// fields. Returns {"sample_details", "is_complete"} for the items with at
// least one annotated frame, in batch order; complete when `video_height`
// and `video_width` hold values.
Json add_mot_dataset_items_details(Json batch_dataset_items, const MotDetails& frames_details);

}  // namespace orvane_data_processing::format_readers::mot_track_import
