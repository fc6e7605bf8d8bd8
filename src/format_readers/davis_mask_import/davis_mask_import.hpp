#pragma once
// The DAVIS importer (input type "davis"). A DAVIS tree keeps one folder per
// video with one grayscale PNG mask per frame (00000.png, ...; pixel value 0
// is background, every other value one object) and the split lists
// "train.txt", "val.txt", "test.txt" naming the videos.
//
//   stage one   get_davis_annotations: every mask renamed to carry its
//               video (00000.png in bear becomes 00000_bear.png; a mask
//               renamed before keeps its name), the split lists read, every
//               mask read into its objects (box, pixel count, outlines)
//   stage two   add_davis_dataset_items_details: each frame finds its video
//               by the folder that holds its file, takes the frame's
//               objects, and the item the video's fields with the split its
//               frame's location names; only items with an annotated frame
//               are kept
//
// The details are typed and read-only once built: every merge worker shares
// them, and a merge writes only into its own batch.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/split_tally.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {

// Video name to split ("train", "val", "test") from the lists among the
// paths (base names exactly "train.txt", "val.txt", "test.txt"; once a
// split's list has been met, a later file named just "train", "val" or
// "test" is that split's list too; a later list of a split replaces an
// earlier one; a video in several lists takes the list met last). One name
// per line, trimmed; blank lines give "". A list that does not exist is
// logged ("Dataset split file not found: %s"); other read failures raise.
DetailsIndex<std::string> read_dataset_splits(const std::vector<std::string>& dataset_paths);

// A ".png" file (any letter case) gets "_" and its folder's name appended to
// its stem, on disk, unless its stem ends with them already; other files are
// returned unchanged. Never replaces a file (IoError). Returns the path
// after the call.
std::string rename_davis_file(const std::string& file_path);

// One object of a mask.
struct MaskObject {
  std::string id;                          // a short unique id
  std::array<int, 4> bbox{};               // x, y, width, height of all its outlines
  std::int64_t area = 0;                   // its pixel count
  std::vector<std::vector<int>> polygons;  // outlines of 3 or more points, flattened

  // The twelve-key record; `category` is the video's name.
  Json to_json(const std::string& category) const;
};

struct MaskObjects {
  std::vector<MaskObject> objects;  // in ascending pixel value
  int height = 0;
  int width = 0;
};

// Reads a mask as 8-bit grayscale: one object per pixel value above 0 that
// has an outline. ValueError("Failed to load mask image from <path>") when
// the file cannot be read.
MaskObjects extract_objects_from_mask(const std::string& mask_path);

struct DavisVideo {
  std::string sequence_name;
  static constexpr std::int64_t kFrameRate = 30;
  int video_height = 0;  // of the video's first mask
  int video_width = 0;
  // Frame number to the frame's objects.
  std::unordered_map<std::int64_t, std::vector<MaskObject>> annotation;
  std::vector<std::int64_t> frame_order;  // frames as first met

  // The fields an item takes, with the split of the matched frame:
  // sequence_name, splitType, frame_rate, video_height, video_width.
  Json fields_json(const std::string& split) const;
  // The six-key record ("splitType" null, "annotation" by frame key).
  Json to_json() const;
};

struct DavisDetails {
  DetailsIndex<DavisVideo> videos;
  // Mask frames per video and split.
  SplitTally video_counts;

  Json videos_json() const;
};

// Renames the masks, reads the split lists and every mask. A mask whose
// name has no "_" or no integer frame part is skipped with an error; a
// video that no list names counts as "unassigned" (a warning per frame). A
// mask that cannot be read raises.
DavisDetails get_davis_annotations(const std::vector<std::string>& dataset_paths);

// Merges the details into a batch of video items (a Json list): each frame
// whose folder names a video and which holds objects gets `annotations`;
// the item takes the video's fields, `splitType` being the split the
// matched frame's location names (the last matched frame's). Returns
// {"sample_details", "is_complete"} for the items with an annotated frame;
// complete when video_height, video_width and splitType hold values.
// `frames_details` is only read.
Json add_davis_dataset_items_details(Json batch_dataset_items, const DavisDetails& frames_details);

}  // namespace orvane_data_processing::format_readers::davis_mask_import
