#pragma once
// The image-decoding checks shared by the frame download and the image file
// check: a signature-level open, then a full load that yields the size.

#include <string>

namespace orvane_data_processing::train_export {

// The name the failure texts give the decoder.
inline constexpr const char* kImageLibraryName = "imgcodecs";

struct ImageDimensions {
  int width = 0;
  int height = 0;
};

// True when a decoder recognises the file (its open would yield an image).
bool image_library_opens(const std::string& path);

// Opens, verifies and loads the whole image; throws ValueError with the
// decoder's complaint when the file cannot be identified or decoded.
ImageDimensions image_library_load(const std::string& path);

// The same check at an eighth of the resolution: the whole compressed
// stream is still read and decoded, at a fraction of the cost, so it suits
// frames that are fully decoded again right after. The dimensions are those
// of the reduced image (positive exactly when the full ones are).
ImageDimensions image_library_verify_reduced(const std::string& path);

}  // namespace orvane_data_processing::train_export
