/*
 * Binds the first service version to the transform catalogue. apply_catalogue builds the composed
 * transform for a request's configs and runs it once on the image and its boxes.
 * AugmentationServer hands that function to the shared service as its augmenter.
 */
#include "augment_api/augment_api.hpp"

#include <opencv2/core.hpp>
#include <utility>

#include "augment_catalog/augment_catalog.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_api {

void apply_catalogue(cv::Mat& image, Json& boxes, const Json& configs) {
  const augment_transforms::Compose compose = augment_catalog::get_augmentation_compose(configs);
  // One null label per box keeps the labels array the same length as the boxes.
  const Json labels(boxes.size(), nullptr);
  augment_transforms::ComposeResult result = compose(image, boxes, labels);
  image = std::move(result.image);
  boxes = std::move(result.bboxes);
}

AugmentationServer::AugmentationServer(platform::Session& session, std::string action_record_id,
                                       int port, std::optional<std::string> ip_address,
                                       ServiceOptions options)
    : AugmentationService(augment_api_core::ApiVersion::first, session, std::move(action_record_id),
                          port, std::move(ip_address), apply_catalogue, std::move(options)) {}

}  // namespace orvane_data_processing::augment_api
