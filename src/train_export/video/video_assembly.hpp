#pragma once
// Pieces of the frame-to-video assembly that are worth seeing on their own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

struct FrameSource {
  std::string cloud_path;
  std::string filename;
};

// Frame number -> source, in the order the numbers first appear; a repeated
// number takes the later values and keeps its first position.
using FramesInfo = std::vector<std::pair<std::int64_t, FrameSource>>;

// Reads the frames of every `fileInfo` element. Entries without a file name
// or address are skipped; a name that is not a frame number is skipped with
// a warning. Throws TypeError for a malformed list.
FramesInfo get_frames_info(const Json& file_info_list);

// Download workers for one video: one per 20 frames, between 1 and 50.
std::size_t frame_pool_size(std::size_t frame_count);

// Local name of a downloaded frame: the number padded to six characters.
std::string frame_file_name(std::int64_t frame_num);

}  // namespace orvane_data_processing::train_export
