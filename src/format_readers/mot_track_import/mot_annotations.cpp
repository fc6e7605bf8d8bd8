// Stage one: the dataset's sequence files renamed, paired by video and read.

#include <algorithm>
#include <map>
#include <set>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/ini_file.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {
namespace {

// The placement is taken from the path before renaming; renaming changes only the base name, so
// the folders it reads are the same.
struct DatasetFile {
  std::string path;  // after the renaming
  std::optional<MotPlacement> placement;
};

// The marker may sit anywhere in the name, and callers pass a lowercased name; an unrenamed
// "gt.txt" contains no "gt_", so the markers rely on the renaming having added the underscore.
bool is_sequence_file(const std::string& lower_name, std::string_view marker,
                      std::string_view extension) {
  return lower_name.find(marker) != std::string::npos && lower_name.ends_with(extension);
}

// A video read from its pair, before the names are settled.
struct ReadVideo {
  MotPlacement placement;
  MotVideoRecord record;
};

std::optional<ReadVideo> read_video(const DatasetFile& gt_file, const std::string& seqinfo_path) {
  // Callers pass only files with a placement, so this dereference needs that check upstream.
  const MotPlacement& placement = *gt_file.placement;
  std::optional<SequenceInfo> info;
  try {
    info = parse_seqinfo(seqinfo_path);
  } catch (const IniSyntaxError& error) {
    log_error("Skipping video '%s' in split '%s': %s is no INI file: %s", placement.video,
              placement.split, seqinfo_path, error.what());
    return std::nullopt;
  }
  if (!info) {
    log_error("Skipping video '%s' in split '%s': no sequence information in %s", placement.video,
              placement.split, seqinfo_path);
    return std::nullopt;
  }
  log_debug("Parsed metadata for %s: %s", placement.video, to_text(info->to_json()));
  // Rejected because the duration below divides by the frame rate; only 0 is turned away.
  if (info->frame_rate == 0) {
    log_error("Skipping video '%s' in split '%s': frame rate 0 in %s", placement.video,
              placement.split, seqinfo_path);
    return std::nullopt;
  }
  const std::string img_dir = path_join({path_dirname(gt_file.path), "img1"});
  log_debug("Image directory set to: %s", img_dir);
  GroundTruth ground_truth = parse_gt(gt_file.path, img_dir);
  log_debug("Parsed %d frames of annotations for %s", ground_truth.frame_count(), placement.video);

  ReadVideo video{placement, {}};
  MotVideoRecord& record = video.record;
  record.sequence_name = placement.video;
  record.split_type = placement.split;
  record.total_frames = info->total_frames;
  record.frame_rate = info->frame_rate;
  record.duration_seconds =
      static_cast<double>(info->total_frames) / static_cast<double>(info->frame_rate);
  record.video_height = info->video_height;
  record.video_width = info->video_width;
  record.ground_truth = std::move(ground_truth);
  return video;
}

// Each (category, track) object of the video once, frames in ascending order.
void count_objects(const MotVideoRecord& record, SplitTally& class_stats) {
  // Frames outside 1..total_frames are left out, the same range frame_annotations serves; frames()
  // is in file order, hence the sort.
  std::vector<std::int64_t> frames;
  for (const auto& [frame, annotations] : record.ground_truth.frames()) {
    if (frame >= 1 && frame <= record.total_frames) frames.push_back(frame);
  }
  std::sort(frames.begin(), frames.end());
  // The views point into the record's strings, which outlive this call; the set is per video, so
  // one track in two videos counts twice.
  std::set<std::pair<std::string_view, std::string_view>> seen_objects;
  for (const std::int64_t frame : frames) {
    // The frame came from frames(), so find never returns nullptr here.
    for (const MotAnnotation& annotation : *record.ground_truth.find(frame)) {
      if (seen_objects.emplace(annotation.category, annotation.track_id).second) {
        class_stats.count(annotation.category, record.split_type);
      }
    }
  }
}

}  // namespace

MotDetails get_mot_annotations(const std::vector<std::string>& dataset_paths) {
  log_debug("Starting to process MOT dataset...");
  std::vector<DatasetFile> files;
  files.reserve(dataset_paths.size());
  for (const std::string& path : dataset_paths) {
    DatasetFile file{path, mot_placement(path)};
    try {
      // Only a missing placement raises ValueError; an IoError from a clashing name propagates and
      // ends the import. On ValueError the file keeps its original path.
      file.path = rename_mot_file(path);
    } catch (const ValueError&) {
      log_warning("Left alone, outside every split folder: %s", escape_unprintable(path));
    }
    files.push_back(std::move(file));
  }

  log_debug("Extracting seqinfo.ini paths...");
  std::map<std::pair<std::string, std::string>, std::string> seqinfo_map;
  for (const DatasetFile& file : files) {
    if (!file.placement) continue;
    if (!is_sequence_file(ascii_lower(path_basename(file.path)), "seqinfo_", ".ini")) continue;
    // One entry per (split, video); a second seqinfo file for the same pair replaces the first, so
    // the last in input order wins.
    seqinfo_map[{file.placement->split, file.placement->video}] = file.path;
    log_debug("Found seqinfo for video '%s' in split '%s': %s", file.placement->video,
              file.placement->split, file.path);
  }

  log_debug("Processing ground truth files...");
  MotDetails details;
  std::vector<ReadVideo> videos;
  for (const DatasetFile& file : files) {
    if (!file.placement) continue;
    if (!is_sequence_file(ascii_lower(path_basename(file.path)), "gt_", ".txt")) continue;
    const auto& [split, video] = *file.placement;
    log_debug("Processing ground truth for video '%s' in split '%s'", video, split);
    const auto seqinfo = seqinfo_map.find({split, video});
    if (seqinfo == seqinfo_map.end()) {
      log_warning("Missing seqinfo.ini for %s (%s)", video, split);
      continue;
    }
    std::optional<ReadVideo> read = read_video(file, seqinfo->second);
    if (!read) continue;
    // Objects are counted for every video read, before the storage keys are settled below.
    count_objects(read->record, details.class_stats);
    log_debug("Completed processing for video '%s'", video);
    videos.push_back(std::move(*read));
  }

  // A name met in several splits is stored under "split/name" for each, so
  // neither video replaces the other.
  std::map<std::string, std::set<std::string>> splits_of_name;
  for (const ReadVideo& video : videos)
    splits_of_name[video.placement.video].insert(video.placement.split);
  for (ReadVideo& video : videos) {
    const auto& [split, name] = video.placement;
    std::string key = name;
    // A video "seq1" in both train and test is stored as "train/seq1" and "test/seq1", while
    // "seq2" only in train stays "seq2", matching the lookup order of stage two.
    if (splits_of_name[name].size() > 1) {
      key = split + "/" + name;
      log_warning("Video '%s' is met in several splits; the one in '%s' is kept as '%s'", name,
                  split, key);
    }
    details.videos.store(std::move(key), std::move(video.record));
  }
  log_debug("Finished processing all videos.");
  log_debug("Classwise stats from mot annotations: %s", to_text(details.class_stats.to_json()));
  return details;
}

}  // namespace orvane_data_processing::format_readers::mot_track_import
