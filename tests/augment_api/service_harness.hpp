#pragma once
// What the service suites share: the local platform with one action, a
// ManualClock, an image folder, options that bind loopback with no start
// pause, and a few HTTP helpers.

#include <memory>
#include <string>
#include <string_view>

#include "augment_api_core/augmentation_service.hpp"
#include "core/http_client.hpp"
#include "core/json.hpp"
#include "support/local_platform_fixture.hpp"
#include "support/manual_clock.hpp"
#include "support/temp_dir.hpp"

namespace orvane_data_processing::testing {

inline constexpr const char* kActionId = "srv-1";

struct ServiceHarness {
  ServiceHarness();

  augment_api_core::ServiceOptions options() const;
  // actions/<id>.json with serviceName, action and `server_id` under the
  // second version's and the first version's keys.
  void write_action(const std::string& action_id, const Json& server_id = "srv-1");

  LocalPlatformFixture platform;
  platform::Session session;
  TempDir images;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

std::string service_url(const augment_api_core::AugmentationService& service,
                        std::string_view path);
HttpResponse post_json(const std::string& url, const Json& body);
HttpResponse post_text(const std::string& url, const std::string& body);
// The JSON body of an answer (a test failure when it is none).
Json answer_json(const HttpResponse& response);
// {"detail": ...} of an error answer.
Json answer_detail(const HttpResponse& response);
std::string base64_of(std::string_view bytes);

// Bodies of status updates and address registrations the platform recorded.
std::vector<Json> status_triples(const LocalPlatformFixture& platform);
std::vector<Json> address_updates(const LocalPlatformFixture& platform);

}  // namespace orvane_data_processing::testing
