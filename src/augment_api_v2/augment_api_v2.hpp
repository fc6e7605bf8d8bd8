#pragma once
// The on-request augmentation service, second version: each request names
// strategies of the selection engine's registry, applied in order.
//
//   AugmentationServer server(session, "action-1", 8080, "10.0.0.5");
//   server.start_server();
//   server.wait_for_shutdown();   // SIGTERM, SIGINT, stop_server() or 600 idle seconds
//
// Names resolve case-free: the lower-cased name is a registry key, or a key
// written without its "_" ("DimLight", "dimlight" and "DIM_LIGHT" are
// "dim_light"; "dim-light" and "dim__light" are nothing).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "augment_api_core/augmentation_service.hpp"
#include "core/json.hpp"

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_support {
class ImageAugmentationStrategy;
struct RegisteredStrategy;
}  // namespace orvane_data_processing::augment_support

namespace orvane_data_processing::augment_api_v2 {

using augment_api_core::ServiceOptions;

// The registry row `name` resolves to, or null.
const augment_support::RegisteredStrategy* resolve_strategy(std::string_view name);

// A new strategy for `name` built from `params`; ValueError "Unknown
// augmentation strategy: <name>" when the name resolves to nothing, the
// constructor's errors otherwise.
std::unique_ptr<augment_support::ImageAugmentationStrategy> create_strategy(const std::string& name,
                                                                            const Json& params);

// Applies each entry of `configs` in order to the image and its boxes; the
// first failure is HttpAnswerError 400 "Error applying <name>: <text>".
void apply_augmentations(cv::Mat& image, Json& boxes, const Json& configs);

class AugmentationServer : public augment_api_core::AugmentationService {
 public:
  AugmentationServer(platform::Session& session, std::string action_record_id, int port,
                     std::optional<std::string> ip_address = std::nullopt,
                     ServiceOptions options = ServiceOptions::from_environment());
};

}  // namespace orvane_data_processing::augment_api_v2
