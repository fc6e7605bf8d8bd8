/*
 * Builds a DatasetItem from one message record: the id, the download and upload addresses and the
 * augmentation steps are copied out once, then the record itself is kept for publication and only
 * grows through update_json_fields. Pictures are held by unique_ptr; a copied item gets new
 * cv::Mat headers over the same pixel data. mark_failed writes the outcome into the record as well
 * as setting the flag that later stages check.
 */
#include "augment_lite/dataset_item.hpp"

#include <opencv2/core/mat.hpp>
#include <utility>

#include "core/errors.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_lite {
namespace {

// A default-constructed Json is null; value_of returns a reference to this static for missing
// keys, so a lookup miss yields null without building anything.
const Json kAbsent;

const Json& value_of(const Json& record, const char* key) {
  const auto found = record.find(key);
  return found == record.end() ? kAbsent : *found;
}

// The first key's value when truthy, else the second's.
const Json& first_truthy(const Json& record, const char* preferred, const char* fallback) {
  const Json& value = value_of(record, preferred);
  // When the preferred key is missing or its value is not truthy, the fallback's value is returned
  // as is, which is null when that key is missing too.
  return platform::is_truthy(value) ? value : value_of(record, fallback);
}

std::unique_ptr<cv::Mat> shared_pixels(const std::unique_ptr<cv::Mat>& image) {
  // The cv::Mat copy constructor shares the pixel buffer, so a write through one item's picture
  // shows in its copy's.
  return image ? std::make_unique<cv::Mat>(*image) : nullptr;
}

}  // namespace

DatasetItem::DatasetItem(Json json_data) {
  require_type(json_data.is_object(), "a dataset item", "a JSON object");
  // The fields are copied out before json_data is moved into json_data_, since the move leaves
  // json_data unspecified.
  id_ = first_truthy(json_data, "_id", "id");
  download_url_ = first_truthy(json_data, "fileLocation", "download_url");
  upload_url_ = value_of(json_data, "upload_url");
  const auto steps = json_data.find("augmentations");
  augmentations_ = steps == json_data.end() ? Json::array() : *steps;
  json_data_ = std::move(json_data);
}

DatasetItem::~DatasetItem() = default;
DatasetItem::DatasetItem(DatasetItem&&) noexcept = default;
DatasetItem& DatasetItem::operator=(DatasetItem&&) noexcept = default;

DatasetItem::DatasetItem(const DatasetItem& other)
    : json_data_(other.json_data_),
      id_(other.id_),
      download_url_(other.download_url_),
      upload_url_(other.upload_url_),
      augmentations_(other.augmentations_),
      image_(shared_pixels(other.image_)),
      augmented_image_(shared_pixels(other.augmented_image_)),
      failed_(other.failed_) {}

DatasetItem& DatasetItem::operator=(const DatasetItem& other) {
  // Builds a full copy as a temporary and move-assigns it; assigning an item to itself is skipped.
  if (this != &other) *this = DatasetItem(other);
  return *this;
}

std::string DatasetItem::id_text() const {
  return to_text(id_);
}

void DatasetItem::update_json_fields(const Json& updated_fields) {
  require_type(updated_fields.is_object(), "updated fields", "a JSON object");
  for (const auto& [key, value] : updated_fields.items()) json_data_[key] = value;
}

void DatasetItem::set_image(cv::Mat image) {
  image_ = std::make_unique<cv::Mat>(std::move(image));
}

void DatasetItem::set_augmented_image(cv::Mat image) {
  augmented_image_ = std::make_unique<cv::Mat>(std::move(image));
}

void DatasetItem::release_image() {
  image_.reset();
}

void DatasetItem::release_images() {
  image_.reset();
  augmented_image_.reset();
}

void DatasetItem::mark_failed(const std::string& error) {
  failed_ = true;
  // The error text goes into the record unchanged and is published with it.
  update_json_fields({{"upload_status", "failed"}, {"upload_error", error}});
}

}  // namespace orvane_data_processing::augment_lite
