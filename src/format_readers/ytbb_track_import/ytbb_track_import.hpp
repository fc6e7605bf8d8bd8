#pragma once
// The YouTube-BoundingBoxes importer (input type "youtube_bb"). Its tables
// hold one boxed object of one video at one moment per row (columns
// youtube_id, timestamp_ms, class_name, object_presence, xmin, xmax, ymin,
// ymax by name); the frames are "<youtube_id>_<position>.jpg".
//
//   stage one   get_youtube_bb_video_frame_details: each table streamed into
//               compact rows (ids interned), grouped by video in ascending id
//               order, each video's rows stable-sorted by timestamp and
//               numbered 0, 1, ...; the split comes from the table's name
//   stage two   add_youtube_bb_dataset_items_details: every frame whose file
//               name and key name a video and a position gets that row's
//               record; the item takes its video's fields and the size of
//               one of its frames, measured from the image's header
//
// Records stay compact until an item receives them (Json is built per
// matched frame), and the details are their own lookup by (video,
// position), built once and shared read-only by every merge worker.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/image_header.hpp"
#include "core/json.hpp"
#include "format_readers/common/details_index.hpp"
#include "format_readers/common/split_tally.hpp"

namespace orvane_data_processing::format_readers::ytbb_track_import {

// The split a table's base name gives: the first word (run of letters, in
// lower case) that starts with "train", "test" or "val" ("val" for
// "validation"), else "unknown".
std::string split_from_file_name(std::string_view path);

// The video of a frame file name: the text before its last "_" (the whole
// name when it holds none).
std::string extract_video_identifier(std::string_view file_name);

// How a column's cells read: every cell an integer, every cell a number,
// or text (as a table reader types whole columns).
enum class CellKind : std::uint8_t { integer, real, text };

// One row of a table, as kept after reading.
struct BoxRow {
  std::array<double, 4> corners{};  // xmin, xmax, ymin, ymax
  std::uint32_t category = 0;       // index into the interned texts
  std::uint32_t presence = 0;       // index into the interned texts
  std::array<char, 22> id{};        // a short unique id
};

struct YtbbVideo {
  std::string youtube_id;
  std::string split_type;     // "train", "test", "val" or "unknown"
  std::string folder;         // the table's folder
  std::size_t first_row = 0;  // the video's rows: [first_row, first_row + total_frames)
  std::int64_t total_frames = 0;
  std::array<CellKind, 4> corner_kinds{};  // of the table's four corner columns
  CellKind presence_kind = CellKind::text;

  static constexpr std::int64_t kFrameRate = 30;
  double duration_seconds() const { return static_cast<double>(total_frames) / kFrameRate; }
  // The five fields an item takes: sequence_name .. duration_seconds.
  Json fields_json() const;
};

class YtbbDetails {
 public:
  // The video of a frame file name and its frame key (the position in
  // decimal, as stage one writes it), or nullptr.
  const YtbbVideo* find_frame(std::string_view file_name, std::string_view frame_key,
                              std::size_t& position) const;

  // The one-record list of a frame.
  Json frame_annotations(const YtbbVideo& video, std::size_t position) const;
  // {id: the eight-key record with its "annotation" map}.
  Json videos_json() const;
  // {category: {"train", "test", "val", "total"}}.
  Json classwise_stats_json() const { return classwise_stats.to_json(false); }

  DetailsIndex<YtbbVideo> videos;
  std::vector<std::string> missing_annotations;  // every row makes its frame: stays empty
  SplitTally classwise_stats;

  // Stage one's storage (the rows of every video read, and the texts).
  std::vector<BoxRow> rows;
  std::vector<std::string> texts;
};

// Reads every table of the list (".csv" in any letter case; other files are
// passed over with a warning, missing paths with an error). A table that
// cannot be read is skipped with "Error reading CSV file %s: %s"; one that
// lacks a needed column, or whose corner cells are no numbers, raises
// ValueError naming it. Rows of a table whose name gives no split are read
// but not counted (one warning per table).
YtbbDetails get_youtube_bb_video_frame_details(const std::vector<std::string>& dataset_path);

// Measures an image at an address; throws when it cannot (any exception),
// nullopt when the image tells no size.
using ImageSizeFetch = std::function<std::optional<ImageSize>(const std::string& url)>;

// (height, width) of the image at `presigned_url`, or (nullopt, nullopt)
// after logging "Error getting image dimensions: %s" (the address redacted).
std::pair<std::optional<int>, std::optional<int>> get_image_dimensions_from_url(
    const std::string& presigned_url, const ImageSizeFetch& fetch);

// Merges the details into a batch of video items (a Json list) and returns
// one {"sample_details", "is_complete"} per item, in batch order. The item's
// size is that of the frame under the greatest key of its last file-info
// entry (its `cloudPath` when that is an http(s) address, else its
// `fileLocation`); an item without such a frame, or whose frame cannot be
// measured, gets null sizes and is incomplete.
Json add_youtube_bb_dataset_items_details(Json batch_dataset_items,
                                          const YtbbDetails& frames_details,
                                          const ImageSizeFetch& fetch_image_size);

// Turns every frame box of the item whose four values lie in [0, 1] into
// pixels of the item's `video_width` x `video_height` (box, height, width,
// centre and area). ValueError when such a box is found and the item has
// no size.
void convert_item_boxes_to_pixels(Json& item);

}  // namespace orvane_data_processing::format_readers::ytbb_track_import
