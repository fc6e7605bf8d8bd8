#pragma once
// The import-side form of a video dataset item, as the video importers read
// and write it:
//
//   item: {"_id", "_idDataset", "fileInfoResponse": [entry, ...], ...}
//   entry: {"video": {"fileLocation", "filename"},          one whole video
//           "frames": {frame key: {"filename", "fileLocation", "cloudPath"}}}
//
// Readers of one video per item take the first entry's `video`; readers of
// frames walk every entry's `frames` in list order (a missing list or
// mapping counts as empty). The class-folder and Kinetics video importers
// write split, class, annotations, the probe's values and the first frame's
// paths into the item (write_video_item_keys).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "format_readers/common/video_probe.hpp"

namespace orvane_data_processing::format_readers {

// The `video` of the first element of `fileInfoResponse`; nullptr when the
// list is missing, not a list or empty, or when that element holds no
// video object or an empty one. Nothing past the list's end is read.
const Json* first_video_entry(const Json& item);

// The member `key` of a record when it is a non-empty text, else nullopt
// (missing, null, empty or of another kind).
std::optional<std::string> non_empty_text(const Json& record, std::string_view key);

// The video id a Kinetics item is filed under: `filename` without its last
// extension ("clip.final.mp4" gives "clip.final"; leading dots never start
// one, so ".hidden" stays whole).
std::string video_id_of_filename(std::string_view filename);

// Where a first frame is to be uploaded: the item's `_idDataset` as text
// ("None" when the item has none), "/", and `first_frame_path` without its
// leading "/" characters: d1 and /srv/work/f.jpg give d1/srv/work/f.jpg.
std::string bucket_upload_first_frame_path(const Json& item, std::string_view first_frame_path);

// Frames of every element of `fileInfoResponse`, in list order, key by key.
using FrameVisitor = std::function<void(const std::string& frame_key, Json& frame)>;
using ConstFrameVisitor = std::function<void(const std::string& frame_key, const Json& frame)>;
void for_each_frame_entry(Json& item, const FrameVisitor& visit);
void for_each_frame_entry(const Json& item, const ConstFrameVisitor& visit);

// The address to fetch a frame image from: `cloudPath`, else `fileLocation`,
// else "" (a text value only).
std::string frame_fetch_address(const Json& frame);

// What a video importer found out about one item, besides the probe.
struct VideoItemDetails {
  std::string split_type;
  std::string category;
  Json annotations = Json::array();
};

// Writes, in this order, replacing values held under the same keys:
// splitType, category, annotations, video_height, video_width, frame_rate,
// segment_duration (only with `with_duration`), first_frame_path,
// bucket_upload_first_frame_path. Without metadata (a failed probe) the six
// video keys are written as null, so the item stays incomplete.
void write_video_item_keys(Json& item, VideoItemDetails details,
                           const std::optional<VideoMetadata>& metadata, bool with_duration);

// Complete when `video_height` and `video_width` are present and not null
// (a 0 counts).
bool video_item_is_complete(const Json& item);

}  // namespace orvane_data_processing::format_readers
