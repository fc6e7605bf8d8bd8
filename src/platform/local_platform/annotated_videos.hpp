#pragma once
// What the local platform knows of a clip-level video dataset's annotation
// files: per video file name, the frame ids its annotations name. The
// platform's backend serves clip-level video items with one frame entry per
// such frame, as the importer's merge matches them. Internal to the local
// platform.

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::platform {

struct AnnotatedVideo {
  std::string split;            // of the annotation file's path
  Json file_name;               // as the file writes it
  std::vector<Json> frame_ids;  // in order of first mention, each once
};

// The videos of COCO-style files ({"videos", "annotations"}) at the paths
// `relative_paths` under `root`: JSON files, or ZIP (and other) archives
// whose ".json" members are read. A file's split comes from its path below
// the root (or its member name). Files or members that cannot be read or
// parsed are passed over.
std::vector<AnnotatedVideo> read_annotated_videos(const std::string& root,
                                                  const std::vector<std::string>& relative_paths);

// The frames of the video `filename` whose cloud path is `cloud_path`:
// {frame id text: {"filename": the annotation file's file_name}} from the
// video of that base name, preferring the one of the same split. Null when
// no annotation file lists it.
Json annotated_video_frames(const std::vector<AnnotatedVideo>& videos, std::string_view filename,
                            std::string_view cloud_path);

}  // namespace orvane_data_processing::platform
