#pragma once
// Answers of the local platform's computed routes, in the backend's
// envelope {"success", "data", "message"}. Internal to the local platform.

#include <string>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "platform/local_platform/local_platform.hpp"

namespace orvane_data_processing::platform {

RouteResponse backend_answer(int status, bool success, Json data, const std::string& message);
RouteResponse backend_refusal(int status, const std::string& message);
// The request's body, which must be a JSON object (ValueError otherwise).
Json object_body(const RouteRequest& request);
// "%41" -> "A"; other text as it is.
std::string percent_decoded(const std::string& text);

// A query value, "" when absent.
std::string query_text(const RouteRequest& request, const std::string& key);

// A route whose ValueError answers 400 and whose KeyError (an unknown
// dataset) answers 404, both with the reason as `message`.
template <typename Handler>
RouteHandler guarded_route(Handler handler) {
  return [handler](const RouteRequest& request, const std::string& root) -> RouteResponse {
    try {
      return handler(request, root);
    } catch (const KeyError& error) {
      return backend_refusal(404, std::string("not found: ") + error.what());
    } catch (const ValueError& error) {
      return backend_refusal(400, error.what());
    } catch (const TypeError& error) {
      return backend_refusal(400, error.what());
    }
  };
}

}  // namespace orvane_data_processing::platform
