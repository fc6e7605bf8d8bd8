/*
 * Helpers shared by the local platform's computed routes: they build the success/data/message
 * envelope and read a request's JSON body, its query values and percent-escaped text.
 */
#include "platform/local_platform/route_answers.hpp"

#include <cctype>
#include <utility>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {

RouteResponse backend_answer(int status, bool success, Json data, const std::string& message) {
  Json body = Json::object();
  body["success"] = success;
  body["data"] = std::move(data);
  body["message"] = message;
  return RouteResponse{status, dump_json(body), "application/json"};
}

RouteResponse backend_refusal(int status, const std::string& message) {
  return backend_answer(status, false, nullptr, message);
}

Json object_body(const RouteRequest& request) {
  // parse_json's own error propagates for malformed text. Well-formed JSON that is not an object
  // raises ValueError, which guarded_route answers with 400.
  Json body = parse_json(request.body);
  if (!body.is_object()) throw ValueError("the request body must be a JSON object");
  return body;
}

std::string query_text(const RouteRequest& request, const std::string& key) {
  const auto found = request.query.find(key);
  return found != request.query.end() ? found->second : std::string();
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t index = 0; index < text.size(); ++index) {
    // Decoding is lenient: an escape is replaced only when two hex digits follow, so "%41" gives
    // "A", while "%4" and "%zz" stay as written.
    if (text[index] == '%' && index + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[index + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[index + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16));
      index += 2;
    } else {
      out += text[index];
    }
  }
  return out;
}

}  // namespace orvane_data_processing::platform
