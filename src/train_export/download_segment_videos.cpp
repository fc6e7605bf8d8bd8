/*
 * Puts the media of each video item in a chunk under the export folder, in the form its format
 * needs, and returns the items that got there. download_segment_videos dispatches per item.
 * "davis" frames and "mscoco_video" assembled videos go to video-export helpers; every other
 * format takes the whole-video path. That path asks get_video_save_path for a target, reads the
 * download address from the first fileInfo's video record, claims the target in the shared
 * ClaimedPaths, and only then downloads. An exception from any item is logged and drops only that
 * item.
 */
#include "train_export/download_segment_videos.hpp"

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/item_fields.hpp"
#include "train_export/stage_support.hpp"
#include "train_export/video/video_export.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Unlike the image layout, "unassigned" is accepted, so a video with no split still gets a
// videos/unassigned folder.
bool is_video_split(const std::string& split) {
  return split == "train" || split == "test" || split == "val" || split == "unassigned";
}

// `key` of `object` as text: empty when absent or null.
std::string text_or_empty(const Json& object, const char* key) {
  // Absent and null both give "", which callers treat as a missing name or address.
  const Json* value = find_key(object, key);
  if (value == nullptr || value->is_null()) return {};
  require_type(value->is_string(), key, "a str");
  return value->get<std::string>();
}

// The `video` record of the first `fileInfo` element. An item without
// `fileInfo`, or with an empty one, fails; a first element without `video`
// gives an empty object, unless `video_required`: the download address
// cannot come from a missing record.
Json whole_video_record(const Json& item, bool video_required) {
  const Json* video = find_key(get_first_file_info(item), "video");
  if (video == nullptr || video->is_null()) {
    if (video_required) throw KeyError("video");
    return Json::object();
  }
  require_type(video->is_object(), "video", "a mapping");
  return *video;
}

// Whole-video download of one item; true when the item was saved.
bool download_whole_video(const Json& item, const std::string& input_format,
                          const std::string& base_dataset_path, const std::string& dataset_version,
                          ClaimedPaths& claimed_paths) {
  // get_video_save_path creates the target folder, so an item skipped afterwards can still leave
  // an empty folder behind.
  const std::optional<std::string> path =
      get_video_save_path(base_dataset_path, item, input_format, dataset_version);
  // The record is required here: a missing video record throws KeyError, which the stage logs as
  // an error rather than as the skip warning below.
  const Json video = whole_video_record(item, true);
  const std::string url = text_or_empty(video, "fileLocation");
  if (!path || path->empty() || url.empty()) {
    // The name logged is the video record's filename, not the item's.
    log_warning("Skipping download for %s - Invalid path or missing URL",
                field_text(video, "filename"));
    return false;
  }
  // The claim comes after the skip checks, so a skipped item holds no path. It comes before the
  // download, so two workers never write one file. A path whose download then fails stays claimed,
  // and later items aimed at it are skipped.
  if (!claimed_paths.claim(*path)) {
    log_warning("Skipping download for %s - %s is already taken by another item",
                field_text(video, "filename"), escape_unprintable(*path));
    return false;
  }
  // Unlike the image stage, the downloaded file's content is not checked.
  platform::download_file(url, *path);
  log_info("Video file saved at: %s", escape_unprintable(*path));
  return true;
}

}  // namespace

std::optional<std::string> get_video_save_path(const std::string& base_dataset_path,
                                               const Json& dataset_item,
                                               const std::string& input_format,
                                               const std::string& dataset_version) {
  require_type(dataset_item.is_object(), "dataset_item", "a mapping");
  // The split is read before the format is known, so an item without annotationInfo throws even
  // for a format that would end in nullopt.
  const std::optional<std::string> split = get_video_item_set_type(dataset_item, dataset_version);
  // This is an exact, case-sensitive comparison, unlike the image layout's lowercase substring
  // test.
  const bool kinetics = input_format == "kinetics";
  // For "kinetics", a first fileInfo without a video record gives an empty name and so nullopt.
  // Other formats use the item's own filename.
  const std::string file_name =
      path_basename(kinetics ? text_or_empty(whole_video_record(dataset_item, false), "filename")
                             : text_or_empty(dataset_item, "filename"));
  if (!is_safe_component(file_name) || !split || !is_video_split(*split)) return std::nullopt;

  std::string folder;
  if (kinetics) {
    const std::optional<std::string> category =
        get_kinetics_category_name(dataset_item, dataset_version);
    if (!category || !is_safe_component(*category)) return std::nullopt;
    folder = safe_join(base_dataset_path, {"videos", *split, *category});
  } else if (input_format == "mscoco_video") {
    folder = safe_join(base_dataset_path, {"videos", *split});
  } else {
    return std::nullopt;  // no whole-video layout for other formats
  }
  make_folders(folder);
  return path_join({folder, file_name});
}

Json download_segment_videos(Json dataset_items, const std::string& input_format,
                             const std::string& base_dataset_path,
                             const std::string& dataset_version, ClaimedPaths& claimed_paths) {
  require_type(dataset_items.is_array(), "dataset_items", "a list");
  Json handled = Json::array();
  for (Json& item : dataset_items) {
    try {
      bool keep = false;
      if (input_format == "davis") {
        // A "davis" item is kept whenever the frame helper returns without throwing.
        download_davis_yolo_frames(item, base_dataset_path, dataset_version);
        keep = true;
      } else if (input_format == "mscoco_video") {
        // No video written: the annotation writers must not describe one.
        keep = create_video_from_frames_mscoco(item, base_dataset_path, dataset_version,
                                               &claimed_paths);
      } else {
        // This branch catches every format other than "davis" and "mscoco_video".
        // get_video_save_path gives a path only for "kinetics", so any other format is skipped
        // with a warning.
        keep = download_whole_video(item, input_format, base_dataset_path, dataset_version,
                                    claimed_paths);
      }
      // An item is moved out only once it is kept, and it is not read again from dataset_items.
      if (keep) handled.push_back(std::move(item));
    } catch (const std::exception& error) {
      // Unlike the image stage, this log line does not name the failing item.
      log_error("Error downloading dataset item: %s", loggable_error(error));
    }
  }
  return handled;
}

}  // namespace orvane_data_processing::train_export
