#pragma once
// Pictures between object storage and memory, for every augmentation road:
// a source picture fetched and decoded to RGB, a result encoded as JPEG and
// stored with one PUT at a pre-signed address.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/http_client.hpp"

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_support {

struct ImageDownloadLimits {
  // Time-outs, the redirect rule and the cap on the body (max_body_bytes).
  HttpOptions http;
  // Width × height a picture may have; read from the file's header before
  // anything is decoded where the format allows.
  std::int64_t max_pixels = 50'000'000;
};

// Whether decoding turns the picture as its EXIF orientation tag says.
enum class ExifOrientation { apply, ignore };

// GETs `url` and decodes the body as a colour picture in RGB order (three
// 8-bit channels, whatever the file holds). A transport failure or a status
// from 400 to 599 is an HttpError, a picture above max_pixels a ValueError;
// a body that is no picture gives an empty Mat.
cv::Mat download_rgb_image(const std::string& url, const ImageDownloadLimits& limits);

// The fetching half of download_rgb_image: the body of a GET of `url`, with
// its errors.
std::string download_image_bytes(const std::string& url, const ImageDownloadLimits& limits);

// The decoding half of download_rgb_image.
cv::Mat decode_rgb_image(std::string_view bytes, std::int64_t max_pixels,
                         ExifOrientation orientation = ExifOrientation::apply);

// An RGB picture as JPEG bytes, with the encoder's default settings.
std::string encode_jpeg(const cv::Mat& rgb);

// PUTs JPEG bytes with "Content-Type: image/jpeg" and returns the status;
// redirects are never followed, so the bytes go to no other host than the
// one named. A transport failure is an HttpError.
long upload_jpeg(const std::string& url, std::string_view jpeg, HttpOptions options);
// The same PUT, answered whole (status, headers and body).
HttpResponse put_jpeg(const std::string& url, std::string_view jpeg, HttpOptions options);

// The URL up to its first '?', the whole URL when it has none.
std::string without_query(std::string_view url);

}  // namespace orvane_data_processing::augment_support
