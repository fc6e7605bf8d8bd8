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

// An MPEG-4 ("mp4v") video of `frames` test images at `fps`, written by
// OpenCV to a temporary file and returned as its bytes.
std::string make_test_video(int width, int height, double fps, int frames, std::uint32_t seed = 1);

}  // namespace orvane_data_processing::testing
