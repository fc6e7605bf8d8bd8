#pragma once
// Small images made on the fly for tests: deterministic for a given seed
// (a gradient plus a few coloured rectangles, so encoders have content).

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

namespace orvane_data_processing::testing {

// A BGR 8-bit image of the given size.
cv::Mat make_test_image(int width, int height, std::uint32_t seed = 1);

// The image encoded as JPEG / PNG bytes.
std::string make_test_jpeg(int width, int height, std::uint32_t seed = 1);
std::string make_test_png(int width, int height, std::uint32_t seed = 1);

// A video of `frames` test images (seeds `seed`, `seed` + 1, ...) of
// `width` x `height` at `fps`, written by OpenCV to `path` (parent folders
// made): MPEG-4 ("mp4v") for ".mp4" names, MJPG otherwise (in an AVI
// container OpenCV reads back exact sizes, rates and counts). Throws Error
// when OpenCV cannot open a writer.
void write_test_video(const std::string& path, int width, int height, double fps, int frames,
                      std::uint32_t seed = 1);

// The same as an ".mp4" file's bytes.
std::string make_test_video(int width, int height, double fps, int frames, std::uint32_t seed = 1);

}  // namespace orvane_data_processing::testing
