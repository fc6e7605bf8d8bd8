#pragma once
// Turns the ".mp4" videos of a COCO-style video dataset into folders of
// numbered JPEG frames, in place, split by split.

#include <string>
#include <vector>

namespace orvane_data_processing::intake_helpers {

// For each split ("train", "val", "test") the annotation JSON whose lower-cased
// file name holds the split's name selects, among the listed ".mp4" videos
// under a folder of that split, those it names; each is decoded into
// <video without extension>/000000.jpg, 000001.jpg, ... and then deleted.
// A video is deleted only when at least one frame was read and every frame
// was written; otherwise it stays beside whatever frames were written. A
// video listed under two split folders is handled once. Progress lines go to
// standard output. Errors (unreadable JSON, missing keys, folders that cannot
// be created, a video that cannot be deleted) end the call.
void extract_frames_from_videos(const std::vector<std::string>& file_paths);

}  // namespace orvane_data_processing::intake_helpers
