#pragma once
// One item of the reduced engine on its way from the consumer topic to the
// producer topic: the message's record (published again at the end, with the
// keys the stages add), the fields read from it once, and the pictures the
// stages attach. One stage worker holds an item at a time; the queues hand
// it over.

#include <memory>
#include <string>

#include "core/json.hpp"

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_lite {

class DatasetItem {
 public:
  // `json_data` is the item message (a LiteItemRecord); TypeError when it is
  // not an object. Each field is "A, else B": the value under the first key
  // when truthy, else the one under the second.
  explicit DatasetItem(Json json_data);
  ~DatasetItem();
  DatasetItem(DatasetItem&&) noexcept;
  DatasetItem& operator=(DatasetItem&&) noexcept;
  // A copy has its own record and shares the pictures' pixels.
  DatasetItem(const DatasetItem& other);
  DatasetItem& operator=(const DatasetItem& other);

  // "_id", else "id"; null when neither is there.
  const Json& id() const { return id_; }
  // id() in its text form, for log lines ("None" without one).
  std::string id_text() const;
  // "fileLocation", else "download_url".
  const Json& download_url() const { return download_url_; }
  // "upload_url" (null when absent).
  const Json& upload_url() const { return upload_url_; }
  // "augmentations" as the record holds it (even null); an empty list when
  // the key is absent.
  const Json& augmentations() const { return augmentations_; }

  // Each key of `updated_fields`, in its order, is added or replaces the key
  // of that name (which keeps its place). TypeError unless an object.
  void update_json_fields(const Json& updated_fields);
  // The record as it will be published.
  const Json& get_json_data() const { return json_data_; }

  // The downloaded picture and the augmented one (RGB, 8-bit, 3 channels);
  // null until a stage stores one.
  const cv::Mat* image() const { return image_.get(); }
  const cv::Mat* augmented_image() const { return augmented_image_.get(); }
  void set_image(cv::Mat image);
  void set_augmented_image(cv::Mat image);
  // Drops the pixels once no later stage needs them: a finished item waits
  // for its publication holding its record only.
  void release_image();
  void release_images();

  // Records an outcome that ends the item's work: "upload_status" "failed"
  // and "upload_error" `error` join the record, and later stages only pass
  // the item on, so that it is still published.
  void mark_failed(const std::string& error);
  bool failed() const { return failed_; }

 private:
  Json json_data_;
  Json id_;
  Json download_url_;
  Json upload_url_;
  Json augmentations_;
  std::unique_ptr<cv::Mat> image_;
  std::unique_ptr<cv::Mat> augmented_image_;
  bool failed_ = false;
};

}  // namespace orvane_data_processing::augment_lite
