/*
 * Reads and writes a video item's import fields: it finds the first whole video and every frame
 * entry, picks a frame's fetch address, and writes probe results together with the first frame's
 * upload path. The frame walk here is lenient: a non-mapping item, a missing or non-list
 * fileInfoResponse, a non-mapping entry or a missing frames mapping is passed over rather than
 * raised. video_item_is_complete judges an item by the height and width that write_video_item_keys
 * stores.
 */
#include "format_readers/common/video_item.hpp"

#include <utility>

#include "core/paths.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::format_readers {
namespace {

constexpr const char* kFileInfo = "fileInfoResponse";

// ItemJson is Json or const Json, so one walk serves both the mutable and the read-only overload.
template <typename ItemJson, typename Visitor>
void visit_frames(ItemJson& item, const Visitor& visit) {
  if (!item.is_object()) return;
  const auto entries = item.find(kFileInfo);
  if (entries == item.end() || !entries->is_array()) return;
  for (auto& entry : *entries) {
    if (!entry.is_object()) continue;
    const auto frames = entry.find("frames");
    if (frames == entry.end() || !frames->is_object()) continue;
    // Frame values are passed whatever their kind; unlike for_each_item_frame, nothing here raises
    // TypeError.
    for (auto& [key, frame] : frames->items()) visit(key, frame);
  }
}

}  // namespace

const Json* first_video_entry(const Json& item) {
  const Json* entries = find_key(item, kFileInfo);
  if (entries == nullptr || !entries->is_array() || entries->empty()) return nullptr;
  const Json* video = find_key(entries->front(), "video");
  if (video == nullptr || !video->is_object() || video->empty()) return nullptr;
  return video;
}

std::optional<std::string> non_empty_text(const Json& record, std::string_view key) {
  const Json* value = find_key(record, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string text = value->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string video_id_of_filename(std::string_view filename) {
  return path_splitext(filename).first;
}

std::string bucket_upload_first_frame_path(const Json& item, std::string_view first_frame_path) {
  const Json* dataset_id = find_key(item, "_idDataset");
  // A missing _idDataset becomes "None"; any value present is rendered with to_text.
  const std::string dataset = dataset_id != nullptr ? to_text(*dataset_id) : "None";
  // find_first_not_of gives npos for an empty or all-slash path, so min caps the removal at the
  // whole length: "//" with d1 gives "d1/".
  first_frame_path.remove_prefix(
      std::min(first_frame_path.size(), first_frame_path.find_first_not_of('/')));
  return dataset + "/" + std::string(first_frame_path);
}

void for_each_frame_entry(Json& item, const FrameVisitor& visit) {
  visit_frames(item, visit);
}

void for_each_frame_entry(const Json& item, const ConstFrameVisitor& visit) {
  visit_frames(item, visit);
}

std::string frame_fetch_address(const Json& frame) {
  // cloudPath wins over fileLocation; a non-text value under either key is passed over, not
  // converted.
  for (const char* key : {"cloudPath", "fileLocation"}) {
    const Json* value = find_key(frame, key);
    if (value != nullptr && value->is_string()) return value->get<std::string>();
  }
  return {};
}

void write_video_item_keys(Json& item, VideoItemDetails details,
                           const std::optional<VideoMetadata>& metadata, bool with_duration) {
  item["splitType"] = std::move(details.split_type);
  item["category"] = std::move(details.category);
  item["annotations"] = std::move(details.annotations);
  if (!metadata) {
    for (const char* key : {"video_height", "video_width", "frame_rate"}) item[key] = nullptr;
    if (with_duration) item["segment_duration"] = nullptr;
    item["first_frame_path"] = nullptr;
    item["bucket_upload_first_frame_path"] = nullptr;
    return;
  }
  item["video_height"] = metadata->height;
  item["video_width"] = metadata->width;
  item["frame_rate"] = metadata->fps;
  if (with_duration) item["segment_duration"] = metadata->duration;
  // The upload path reads only _idDataset, which this function never writes, so computing it after
  // the other keys gives the same result.
  item["first_frame_path"] = metadata->first_frame_path;
  item["bucket_upload_first_frame_path"] =
      bucket_upload_first_frame_path(item, metadata->first_frame_path);
}

bool video_item_is_complete(const Json& item) {
  const Json* height = find_key(item, "video_height");
  if (height == nullptr || height->is_null()) return false;
  const Json* width = find_key(item, "video_width");
  return width != nullptr && !width->is_null();
}

}  // namespace orvane_data_processing::format_readers
