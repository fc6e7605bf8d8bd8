#pragma once
// Where the picture of a request comes from: an "http://" or "https://" URL
// (exact, case-sensitive prefix), any other non-empty `image_url` as a file
// under the service's image folder, else the Base64 text. The bytes are
// fetched apart from decoding, so the network wait holds no decoding slot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_api_core {

struct ImageSourceLimits {
  // Canonical folder that local paths must lie under.
  std::string image_root;
  std::size_t max_image_bytes = 64u * 1024u * 1024u;
  std::int64_t max_pixels = 50'000'000;
};

// The encoded picture. Errors carry the text that follows "Failed to load
// image: " (ValueError "No image source provided." without a source).
std::string fetch_image_bytes(const std::optional<std::string>& image_url,
                              const std::optional<std::string>& image_base64,
                              const ImageSourceLimits& limits);

// The picture as 8-bit RGB, its orientation tag not applied. ValueError for
// bytes that are no decodable picture (GIF among them).
cv::Mat decode_request_image(std::string_view bytes, const ImageSourceLimits& limits);

// The folder given (or the working folder when empty), made canonical.
std::string canonical_image_root(const std::string& folder);

}  // namespace orvane_data_processing::augment_api_core
