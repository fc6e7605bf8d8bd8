// Stage one: masks renamed by video, split lists and masks read.

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/davis_mask_import/davis_mask_import.hpp"

namespace orvane_data_processing::format_readers::davis_mask_import {
namespace {

// Only the last extension counts, in any letter case: "a.PNG" is a mask, "a.png.txt" is not.
bool is_mask(const std::string& path) {
  return ascii_lower(path_splitext(path).second) == ".png";
}

std::string paths_text(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const std::string& path : paths) list.push_back(path);
  return to_text(list);
}

std::string splits_text(const DetailsIndex<std::string>& splits) {
  Json all = Json::object();
  for (const auto& [video, split] : splits) all[video] = split;
  return to_text(all);
}

}  // namespace

Json DavisVideo::fields_json(const std::string& split) const {
  Json fields = Json::object();
  fields["sequence_name"] = sequence_name;
  fields["splitType"] = split;
  fields["frame_rate"] = kFrameRate;
  fields["video_height"] = video_height;
  fields["video_width"] = video_width;
  return fields;
}

Json DavisVideo::to_json() const {
  Json record = fields_json("");
  // The split is left null here because a video's split is only chosen per matched frame when
  // items are merged.
  record["splitType"] = nullptr;
  Json& frames = record["annotation"] = Json::object();
  // Every number in frame_order was inserted into annotation when it was appended, so at() finds
  // it.
  for (const std::int64_t frame : frame_order) {
    Json& list = frames[std::to_string(frame)] = Json::array();
    for (const MaskObject& object : annotation.at(frame))
      list.push_back(object.to_json(sequence_name));
  }
  return record;
}

Json DavisDetails::videos_json() const {
  Json all = Json::object();
  for (const auto& [name, video] : videos) all[name] = video.to_json();
  return all;
}

DavisDetails get_davis_annotations(const std::vector<std::string>& dataset_paths) {
  std::vector<std::string> paths;
  paths.reserve(dataset_paths.size());
  // Renaming comes first, so the split lists and the masks are both read under the names the files
  // carry after the call.
  for (const std::string& path : dataset_paths) paths.push_back(rename_davis_file(path));
  const DetailsIndex<std::string> dataset_splits = read_dataset_splits(paths);
  log_debug("Final dataset paths: %s", paths_text(paths));
  log_debug("Dataset splits: %s", splits_text(dataset_splits));

  DavisDetails details;
  for (const std::string& path : paths) {
    if (!is_mask(path)) continue;
    const std::string file_name = path_basename(path);
    log_debug("Processing file for get_davis_annotations: %s", file_name);
    const std::string stem = path_splitext(file_name).first;
    // The frame number is the text before the first '_': "00012_bear" gives frame 12 and video
    // "bear", and "12_my_video" gives video "my_video".
    const std::size_t underscore = stem.find('_');
    std::int64_t frame_number = 0;
    try {
      if (underscore == std::string::npos) throw ValueError("its name holds no '_'");
      frame_number = parse_int(std::string_view(stem).substr(0, underscore));
    } catch (const ValueError& error) {
      log_error("Skipping mask %s: no frame number before its video name (%s)",
                escape_unprintable(path), error.what());
      continue;
    }
    const std::string video_name = stem.substr(underscore + 1);
    const std::string* listed = dataset_splits.find(video_name);
    // A video missing from every list is still kept and its frames tallied as unassigned; only a
    // warning is logged.
    if (listed == nullptr) {
      log_warning("Skipping %s with frame %s, not found in dataset splits.",
                  escape_unprintable(video_name), frame_number);
    }
    details.video_counts.count(video_name, listed != nullptr ? *listed : "unassigned");
    // No error is caught around this read, so a mask that cannot be read ends the whole stage.
    MaskObjects mask = extract_objects_from_mask(path);
    DavisVideo* video = details.videos.find(video_name);
    // The first mask met for a video sets its height and width; later masks of other sizes do not
    // change them.
    if (video == nullptr) {
      DavisVideo created;
      created.sequence_name = video_name;
      created.video_height = mask.height;
      created.video_width = mask.width;
      video = &details.videos.store(video_name, std::move(created));
    }
    // A frame number met again replaces that frame's objects, but frame_order gets it only the
    // first time, so it holds no duplicates.
    const auto [frame, added] =
        video->annotation.insert_or_assign(frame_number, std::move(mask.objects));
    if (added) video->frame_order.push_back(frame_number);
  }
  return details;
}

}  // namespace orvane_data_processing::format_readers::davis_mask_import
