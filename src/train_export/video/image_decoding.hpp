#pragma once
// The image-decoding checks shared by the frame download and the image file
// check: a signature-level open, then a full load that yields the size.

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string>

namespace orvane_data_processing::train_export {

// The name the failure texts give the decoder.
inline constexpr const char* kImageLibraryName = "imgcodecs";

// "Frame <n>": the start of every frame check's texts.
std::string frame_prefix(std::int64_t frame_num);

struct ImageDimensions {
  int width = 0;
  int height = 0;
};

// True when a decoder recognises the file (its open would yield an image).
bool image_library_opens(const std::string& path);

// Opens, verifies and loads the whole image; throws ValueError with the
// decoder's complaint when the file cannot be identified or decoded.
ImageDimensions image_library_load(const std::string& path);

// The same check, keeping the decoded picture in the colour form the video
// writer encodes, so a frame checked after its download is not decoded again.
cv::Mat image_library_decode(const std::string& path);

}  // namespace orvane_data_processing::train_export
