/*
 * Moves pictures between HTTP and OpenCV matrices. On the way in, a GET body is checked against a
 * pixel limit, decoded, and turned from BGR into RGB. On the way out, RGB is turned back to BGR,
 * encoded as JPEG and sent with a PUT. download_rgb_image is download_image_bytes followed by
 * decode_rgb_image, and upload_jpeg is put_jpeg reduced to its status.
 */
#include "augment_support/image_transfer.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/image_header.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_support {
namespace {

void require_pixels_within(std::int64_t width, std::int64_t height, std::int64_t max_pixels) {
  // Example: 8000 x 7000 = 56,000,000 pixels is rejected under the default limit of 50,000,000.
  if (width * height > max_pixels) {
    throw ValueError("image of " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels is above the limit of " + std::to_string(max_pixels));
  }
}

}  // namespace

cv::Mat download_rgb_image(const std::string& url, const ImageDownloadLimits& limits) {
  return decode_rgb_image(download_image_bytes(url, limits), limits.max_pixels);
}

std::string download_image_bytes(const std::string& url, const ImageDownloadLimits& limits) {
  HttpResponse response = http_get(url, limits.http);
  // Statuses outside 400–599, such as an unfollowed 3xx, return their body unchanged.
  if (response.status >= 400 && response.status < 600) {
    throw HttpError(response.status,
                    "GET " + redact_url(url) + " returned HTTP " + std::to_string(response.status));
  }
  return std::move(response.body);
}

cv::Mat decode_rgb_image(std::string_view bytes, std::int64_t max_pixels,
                         ExifOrientation orientation) {
  // An empty body gives the same empty Mat as an undecodable one, without calling the decoder.
  if (bytes.empty()) return {};
  // Checking the header size first rejects an oversized picture before imdecode allocates its
  // pixels.
  if (const auto size = read_image_size(bytes)) {
    require_pixels_within(size->width, size->height, max_pixels);
  }
  // The Mat wraps the caller's bytes without copying them; imdecode only reads them, so the
  // const_cast writes nothing.
  const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                        const_cast<char*>(bytes.data()));
  const int flags = orientation == ExifOrientation::apply
                        ? cv::IMREAD_COLOR
                        : cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;
  cv::Mat bgr = cv::imdecode(encoded, flags);
  if (bgr.empty()) return bgr;
  // Formats whose header is not read here are checked once decoded.
  require_pixels_within(bgr.cols, bgr.rows, max_pixels);
  cv::Mat rgb;
  // imdecode yields BGR order, which is converted to the RGB that callers get.
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

std::string encode_jpeg(const cv::Mat& rgb) {
  cv::Mat bgr;
  // cv::imencode expects BGR, so the RGB input is converted back first.
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  std::vector<uchar> buffer;
  if (!cv::imencode(".jpg", bgr, buffer) || buffer.empty()) {
    throw Error("the picture could not be encoded as JPEG");
  }
  return std::string(buffer.begin(), buffer.end());
}

long upload_jpeg(const std::string& url, std::string_view jpeg, HttpOptions options) {
  return put_jpeg(url, jpeg, std::move(options)).status;
}

HttpResponse put_jpeg(const std::string& url, std::string_view jpeg, HttpOptions options) {
  // options is taken by value, so turning off redirects leaves the caller's copy untouched.
  options.follow_redirects = false;
  return http_put_bytes(url, jpeg, {{"Content-Type", "image/jpeg"}}, options);
}

std::string without_query(std::string_view url) {
  // find returns npos when there is no '?', and substr(0, npos) keeps the whole URL.
  return std::string(url.substr(0, url.find('?')));
}

}  // namespace orvane_data_processing::augment_support
