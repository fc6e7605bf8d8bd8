/*
 * Builds what the service tests share. The harness starts a local platform fixture, takes a
 * session from it, writes one action record, and produces service options that bind loopback with
 * no start pause and read images from its own folder with its own clock. Free helpers post JSON or
 * raw text to a running service and read the answer body or its "detail". They also encode bytes
 * as Base64 for request bodies and pick out status updates and address registrations from what the
 * platform recorded.
 */
#include "service_harness.hpp"

#include <gtest/gtest.h>

namespace orvane_data_processing::testing {

// session is initialised from platform, so platform must stay declared before session in the
// struct.
ServiceHarness::ServiceHarness() : session(platform.session()) {
  write_action(kActionId);
}

// A start pause of 0 lets a test post as soon as the server has started. The loopback bind host
// matches the address service_url builds.
augment_api_core::ServiceOptions ServiceHarness::options() const {
  augment_api_core::ServiceOptions options;
  options.clock = clock;
  options.start_pause_seconds = 0;
  options.bind_host = "127.0.0.1";
  options.image_root = images.path();
  options.max_concurrency = 2;
  options.worker_threads = 4;
  return options;
}

// server_id is written under two keys, jobParams.augmentation_server_id and
// actionDetails.serverId, so each reader of the action finds it.
void ServiceHarness::write_action(const std::string& action_id, const Json& server_id) {
  Json action = Json::object();
  action["action"] = "augmentation_server";
  action["serviceName"] = "augmentation";
  action["jobParams"] = {{"augmentation_server_id", server_id}};
  action["actionDetails"] = {{"serverId", server_id}};
  action["_idProject"] = "project-1";
  action["account_number"] = "account-1";
  platform.write_action(action_id, action);
}

// path is appended as given, so an empty path gives the base address that tests extend themselves.
std::string service_url(const augment_api_core::AugmentationService& service,
                        std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(service.port()) + std::string(path);
}

HttpResponse post_text(const std::string& url, const std::string& body) {
  return http_request("POST", url, body, {{"Content-Type", "application/json"}});
}

HttpResponse post_json(const std::string& url, const Json& body) {
  return post_text(url, body.dump());
}

// A body that is not JSON records a non-fatal failure and yields null, so the calling test goes on
// and reports its own checks.
Json answer_json(const HttpResponse& response) {
  try {
    return parse_json(response.body);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "not JSON: " << response.body;
    return nullptr;
  }
}

// An answer without "detail", or one that is not JSON, gives null rather than throwing.
Json answer_detail(const HttpResponse& response) {
  const Json body = answer_json(response);
  const Json* detail = find_key(body, "detail");
  return detail != nullptr ? *detail : Json(nullptr);
}

// Encodes with the standard alphabet and '=' padding. Every full 3-byte group becomes four
// characters. A last single byte gives two characters and "==", and a last pair gives three
// characters and "=". For example, "h" gives "aA==" and "hi" gives "aGk=".
std::string base64_of(std::string_view bytes) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  // The test is written as i + 2 < size, not i < size - 2, so a size under 3 cannot wrap the
  // unsigned subtraction.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) text += kAlphabet[(v >> shift) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// Reduces each recorded status update to [stepCode, status, statusDescription], in the order the
// platform recorded them.
std::vector<Json> status_triples(const LocalPlatformFixture& platform) {
  std::vector<Json> triples;
  for (const Json& update : platform.status_updates()) {
    triples.push_back(
        Json::array({update["stepCode"], update["status"], update["statusDescription"]}));
  }
  return triples;
}

// Keeps the bodies of requests to the augmentation_servers path, in recorded order.
std::vector<Json> address_updates(const LocalPlatformFixture& platform) {
  std::vector<Json> updates;
  for (const Json& request : platform.requests()) {
    if (request["path"] == "/v1/actions/augmentation_servers") updates.push_back(request["body"]);
  }
  return updates;
}

}  // namespace orvane_data_processing::testing
