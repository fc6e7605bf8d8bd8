#pragma once
// The on-request augmentation service, first version: each request is one
// composed transform of the transform catalogue. It has no idle monitor,
// never withdraws its address, requires `serviceName` in its action and
// refuses requests without boxes.
//
//   AugmentationServer server(session, "action-1", 8080, "10.0.0.5");
//   server.start_server();
//   server.wait_for_shutdown();   // SIGTERM, SIGINT or stop_server()

#include <optional>
#include <string>

#include "augment_api_core/augmentation_service.hpp"
#include "core/json.hpp"

namespace cv {
class Mat;
}

namespace orvane_data_processing::augment_api {

using augment_api_core::ServiceOptions;

// The catalogue's composed transform for `configs`, applied once with one
// null label per box. Errors (an unknown name, refused parameters) pass on.
void apply_catalogue(cv::Mat& image, Json& boxes, const Json& configs);

class AugmentationServer : public augment_api_core::AugmentationService {
 public:
  AugmentationServer(platform::Session& session, std::string action_record_id, int port,
                     std::optional<std::string> ip_address = std::nullopt,
                     ServiceOptions options = ServiceOptions::from_environment());
};

}  // namespace orvane_data_processing::augment_api
