#pragma once
// One image dataset item on its way through the streaming augmentation
// pipeline: the backend's record with its fields read out, the boxes of one
// version, the slots the stages fill during one visit, and the augmented
// copy that becomes the new item.
//
// The producer draws a record many times; each draw gets its own item over
// the one record, shared read-only, so concurrent visits never share a slot.
// An item never changes a record it was given: its first write (boxes, size,
// the keys the upload stage adds) goes to a private copy. The augmented copy
// owns its record outright (version list, entries, annotations), so nothing
// done to it reaches the source item.

#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "augment_stream/probability_manager.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_stream {

class ImageDataItem {
 public:
  // The smallest box width and height that get_bboxes hands out.
  static constexpr double MIN_DIM = 1.0;

  // `record` is a DatasetItemRecord (image form). TypeError when it is not
  // an object. Each field is "A, else B": the value under the first key when
  // truthy, else the one under the second (see the accessors).
  explicit ImageDataItem(std::shared_ptr<const Json> record);
  explicit ImageDataItem(Json record);

  ImageDataItem(ImageDataItem&&) = default;
  ImageDataItem& operator=(ImageDataItem&&) = default;
  ImageDataItem(const ImageDataItem&) = delete;
  ImageDataItem& operator=(const ImageDataItem&) = delete;

  // Text fields ("" when both keys are absent or null; other kinds in their
  // text form): "ID"/"_id", "DatasetID"/"_idDataset",
  // "FileLocation"/"fileLocation", "FileName"/"filename".
  const std::string& id() const { return id_; }
  const std::string& dataset_id() const { return dataset_id_; }
  const std::string& file_location() const { return file_location_; }
  const std::string& file_name() const { return file_name_; }
  // Numbers as the record holds them (null when absent): "Height"/"height",
  // "Width"/"width", "Area"/"area".
  const Json& height() const { return height_; }
  const Json& width() const { return width_; }
  const Json& area() const { return area_; }
  // "versionInfo", else "version_info", else an empty list.
  const Json& version_info() const;

  // The COCO boxes of every version entry of `source_version` with a truthy
  // "annotation", in order: boxes with a width or height not above zero are
  // left out, the others get both raised to at least MIN_DIM (a value
  // already at least 1 keeps its own kind). ValueError for a box of other
  // than four values, TypeError for entries of the wrong shape or a size
  // that is not a number.
  Json get_bboxes(std::string_view source_version) const;

  // Writes augmented boxes back to the annotations they were read from (see
  // augment_support/annotation_boxes.hpp): each box of `new_bboxes` carries
  // as fifth value its position in what get_bboxes(source_version) returned
  // for this record. Annotations whose box did not come back are removed.
  // Errors as write_boxes_by_source; on an error the record may be partly
  // updated (the stage drops the item).
  void update_bboxes(const Json& new_bboxes, std::string_view source_version);

  // Sets "height", "width" and "area" (their product, as a float) in the
  // record and in the fields.
  void update_dimensions(int new_height, int new_width);

  // The new item: a deep copy of the record with "filename" "aug_" + the
  // file name, carrying this item's image, augmented image, upload URL,
  // chain index and applied names.
  ImageDataItem create_augmented_copy() const;

  // The item's record; writing through it writes the item's own record.
  Json& get_json_data();
  const Json& get_json_data() const { return *record_; }

  // Slots of one visit, filled by the stages in turn.
  StepSelection selected_augmentations;   // "Fetch Dataset Items"; empty when none
  cv::Mat image;                          // decoded RGB source image, "Download Images"
  std::optional<std::string> upload_url;  // "Fetch Upload URLs"
  cv::Mat augmented_image;                // on the copy, "Apply Augmentations"
  Json applied_chain_index;               // carried into copies and logged; nothing sets it
  std::vector<std::string> applied_augmentations;  // names of the steps that took effect

 private:
  void read_fields();
  Json& writable_record();
  Json* writable_version_info();  // null when the record has no version list

  std::shared_ptr<const Json> record_;
  std::shared_ptr<Json> owned_;  // the record, once it is the item's own
  std::string id_;
  std::string dataset_id_;
  std::string file_location_;
  std::string file_name_;
  Json height_;
  Json width_;
  Json area_;
};

}  // namespace orvane_data_processing::augment_stream
