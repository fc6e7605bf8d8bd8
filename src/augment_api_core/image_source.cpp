/*
 * Gets the encoded bytes of a request's picture and decodes them in a separate step. An http(s)
 * URL is downloaded with fixed timeouts, no redirects and the byte and pixel limits. Any other
 * non-empty URL is read as a local file, but only once its canonical path lies inside image_root.
 * Base64 text is size-checked before decoding. decode_request_image turns the bytes into RGB and
 * refuses GIF by its signature, and canonical_image_root produces the root the file check compares
 * against.
 */
#include "augment_api_core/image_source.hpp"

#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <system_error>

#include "augment_api_core/base64.hpp"
#include "augment_support/image_transfer.hpp"
#include "core/errors.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::augment_api_core {
namespace {

// A download that goes no further than its time-outs, names, redirects and
// size allow.
augment_support::ImageDownloadLimits download_limits(const ImageSourceLimits& limits) {
  augment_support::ImageDownloadLimits download;
  download.http.connect_timeout = std::chrono::seconds(10);
  download.http.stall_timeout = std::chrono::seconds(30);
  download.http.total_timeout = std::chrono::seconds(120);
  download.http.follow_redirects = false;
  // The download body cap is the same byte limit used for local files and Base64.
  download.http.max_body_bytes = limits.max_image_bytes;
  download.max_pixels = limits.max_pixels;
  return download;
}

// Compares path components, not characters, so "/data/imagesX/a" is not within "/data/images". The
// folder itself is not within either, since at least one more component is required.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto folder_part = folder.begin();
  auto path_part = path.begin();
  for (; folder_part != folder.end(); ++folder_part, ++path_part) {
    if (path_part == path.end() || *path_part != *folder_part) return false;
  }
  return path_part != path.end();
}

std::string read_local_image(const std::string& path, const ImageSourceLimits& limits) {
  std::error_code error;
  // canonical resolves ".." and symbolic links, so the folder check sees the file's real location;
  // a missing file fails here as FileNotFoundError.
  const fs::path resolved = fs::canonical(path, error);
  if (error) throw FileNotFoundError(path);
  if (!is_within(resolved, fs::path(limits.image_root))) {
    throw ValueError("'" + path + "' is outside the image folder");
  }
  const auto size = fs::file_size(resolved, error);
  // A directory, or any entry whose size cannot be read, is refused before the size comparison.
  if (error || !fs::is_regular_file(resolved))
    throw IoError("'" + path + "' is not a readable file");
  if (size > limits.max_image_bytes) {
    throw ValueError("'" + path + "' is larger than " + std::to_string(limits.max_image_bytes) +
                     " bytes");
  }
  std::ifstream file(resolved, std::ios::binary);
  std::string bytes(size, '\0');
  // Reads exactly the measured size; getting fewer bytes, e.g. from a file that shrank, is an
  // IoError.
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
    throw IoError("'" + path + "' could not be read");
  }
  return bytes;
}

}  // namespace

std::string fetch_image_bytes(const std::optional<std::string>& image_url,
                              const std::optional<std::string>& image_base64,
                              const ImageSourceLimits& limits) {
  // A URL wins over Base64 when both are given, and an empty string counts as absent.
  if (image_url && !image_url->empty()) {
    if (image_url->starts_with("http://") || image_url->starts_with("https://")) {
      return augment_support::download_image_bytes(*image_url, download_limits(limits));
    }
    return read_local_image(*image_url, limits);
  }
  if (image_base64 && !image_base64->empty()) {
    // Estimated from the text length before decoding, counting skipped characters too: with the
    // default 64 MiB limit, text of 89,478,488 characters or more is refused.
    if (image_base64->size() / 4 * 3 > limits.max_image_bytes) {
      throw ValueError("the Base64 image is larger than " + std::to_string(limits.max_image_bytes) +
                       " bytes");
    }
    return decode_base64(*image_base64);
  }
  throw ValueError("No image source provided.");
}

cv::Mat decode_request_image(std::string_view bytes, const ImageSourceLimits& limits) {
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
    throw ValueError("GIF images cannot be decoded");
  }
  cv::Mat rgb = augment_support::decode_rgb_image(bytes, limits.max_pixels,
                                                  augment_support::ExifOrientation::ignore);
  if (rgb.empty()) throw ValueError("cannot identify image file");
  return rgb;
}

std::string canonical_image_root(const std::string& folder) {
  // Without an error code, canonical throws std::filesystem::filesystem_error when the folder does
  // not exist.
  return fs::canonical(folder.empty() ? fs::current_path() : fs::path(folder)).string();
}

}  // namespace orvane_data_processing::augment_api_core
