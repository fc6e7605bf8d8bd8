/*
 * Measures image sizes for import items. fetch_image_size first tries a ranged GET for just the
 * header, then falls back to downloading the whole image and decoding it with OpenCV. Both
 * requests go through fetch, which retries transient HttpErrors. calculate_image_properties writes
 * height, width and area onto the entry's item and sets is_complete.
 * batch_calculate_sample_properties wraps raw elements as entries, runs the measuring function on
 * each and returns only the items, so one failing element does not stop the batch.
 */
#include "platform/server/sample_properties.hpp"

#include <exception>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/image_header.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/partition_items.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform::server {
namespace {

// The total number of tries, counting the first one.
constexpr int kAttempts = 3;
// 256 MiB is the cap on a whole-image download used for decoding.
constexpr std::size_t kWholeImageLimit = 256u * 1024u * 1024u;

// GET with a few tries for transient failures; the answer must be 2xx.
HttpResponse fetch(const std::string& url, const HttpHeaders& headers, const HttpOptions& options) {
  // A non-2xx answer is turned into an HttpError, so it passes the same transient test as a failed
  // connection. A third transient failure, or any failure that is not transient, is rethrown.
  for (int attempt = 1;; ++attempt) {
    try {
      HttpResponse response = http_request("GET", url, {}, headers, options);
      if (response.ok()) return response;
      throw HttpError(response.status, "GET " + redact_url(url) + " returned HTTP " +
                                           std::to_string(response.status));
    } catch (const HttpError& error) {
      if (!error.is_transient() || attempt >= kAttempts) throw;
    }
  }
}

// The body is capped at kImageHeaderBytes. The Range header asks for bytes 0 to N-1, which is
// exactly N bytes, matching that cap.
std::optional<ImageSize> header_size(const std::string& url, ImageOrientation orientation) {
  HttpOptions options;
  options.max_body_bytes = kImageHeaderBytes;
  options.truncate_body = true;
  // Servers that honour the range send no more than the header; the cut
  // covers those that do not.
  const HttpHeaders range{{"Range", "bytes=0-" + std::to_string(kImageHeaderBytes - 1)}};
  return read_image_size(fetch(url, range, options).body, orientation);
}

// Downloads the whole body, up to kWholeImageLimit, and decodes it. With orientation stored, the
// Exif rotation is ignored, so the size is that of the pixels as they are stored.
std::optional<ImageSize> decoded_size(const std::string& url, ImageOrientation orientation) {
  HttpOptions options;
  options.max_body_bytes = kWholeImageLimit;
  const std::string body = fetch(url, {}, options).body;
  const std::vector<unsigned char> bytes(body.begin(), body.end());
  // IMREAD_COLOR applies the Exif orientation, as the header reader does.
  const int flags = orientation == ImageOrientation::applied
                        ? cv::IMREAD_COLOR
                        : cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;
  const cv::Mat image = cv::imdecode(bytes, flags);
  if (image.empty()) return std::nullopt;
  return ImageSize{image.cols, image.rows};
}

// An object that already carries sample_details passes through as it is. Anything else becomes
// {"sample_details": element, "is_complete": false}.
Json as_entry(Json element) {
  if (element.is_object() && element.contains("sample_details")) return element;
  Json entry = Json::object();
  entry["sample_details"] = std::move(element);
  entry["is_complete"] = false;
  return entry;
}

}  // namespace

std::optional<ImageSize> fetch_image_size(const std::string& url, ImageOrientation orientation) {
  std::optional<ImageSize> size = header_size(url, orientation);
  // The whole image is downloaded only when the header gives no size. An HttpError from either
  // step reaches the caller.
  if (!size) size = decoded_size(url, orientation);
  return size;
}

Json calculate_image_properties(Json entry) {
  Json& item = batch_element_item(entry);
  const Json* location = find_key(item, "fileLocation");
  // A missing, non-string or empty fileLocation is logged with the item's _id, or "None" without
  // one, and leaves the entry incomplete without any request.
  if (location == nullptr || !location->is_string() ||
      location->get_ref<const std::string&>().empty()) {
    const Json* id = find_key(item, "_id");
    log_warning("Dataset item %s has no file location to measure", id ? to_text(*id) : "None");
    entry["is_complete"] = false;
    return entry;
  }
  const std::string url = location->get<std::string>();
  std::optional<ImageSize> size;
  try {
    size = fetch_image_size(url);
  } catch (const std::exception& error) {
    log_warning("Could not measure %s: %s", redact_url(url), redact_urls_in_text(error.what()));
  }
  if (!size) {
    log_warning("No image size found for %s", redact_url(url));
    entry["is_complete"] = false;
    return entry;
  }
  item["image_height"] = size->height;
  item["image_width"] = size->width;
  item["image_area"] = static_cast<std::int64_t>(size->width) * size->height;
  entry["is_complete"] = true;
  return entry;
}

// Consumes the batch; each element is moved out of it into an entry.
Json batch_calculate_sample_properties(Json batch, const PropertiesFn& properties_calculation_fn) {
  require_type(batch.is_array(), "batch", "a list");
  Json items = Json::array();
  for (Json& element : batch) {
    Json entry = as_entry(std::move(element));
    Json measured;
    try {
      // A copy goes in, so a measurement that fails half-way leaves the
      // item as it came.
      measured = properties_calculation_fn(entry);
    } catch (const std::exception& error) {
      log_error("Error calculating sample properties: %s", redact_urls_in_text(error.what()));
      // Falls back to the entry as it was before the call, since the function received a copy.
      measured = std::move(entry);
    }
    // Only the item is kept, so the is_complete flag is dropped from the result.
    items.push_back(std::move(batch_element_item(measured)));
  }
  return items;
}

}  // namespace orvane_data_processing::platform::server
