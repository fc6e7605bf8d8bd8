#pragma once
// Frames whose content tells which frame they are: a flat grey level, which
// survives lossy video coding closely enough to read the frame order back.

#include <string>
#include <vector>

namespace orvane_data_processing::testing {

// Grey level that marks frame `frame_num` (far enough apart to tell apart).
int level_of_frame(int frame_num);

// A JPEG of one flat grey level.
std::string flat_jpeg(int width, int height, int level);

// The frame numbers a video holds, read back from each frame's grey level.
std::vector<int> frame_numbers_in_video(const std::string& video_path);

// Width and height of the video's frames.
std::pair<int, int> video_frame_size(const std::string& video_path);

}  // namespace orvane_data_processing::testing
