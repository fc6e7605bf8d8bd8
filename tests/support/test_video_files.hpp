#pragma once
// Small video files made with OpenCV for tests: MJPG in an AVI container,
// which OpenCV 4.6 writes and reads back with exact sizes, rates and counts
// (".mp4" names get the "mp4v" codec).

#include <string>

namespace orvane_data_processing::testing {

// Writes `frames` frames of `width` x `height` at `fps` to `path` (parent
// folders made); throws Error when OpenCV cannot open a writer.
void write_test_video(const std::string& path, int width, int height, double fps, int frames);

}  // namespace orvane_data_processing::testing
