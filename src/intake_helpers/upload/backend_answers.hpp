#pragma once
// How this module reads the backend's answers and writes ids into its paths.

#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::intake_helpers {

// The backend refused a request (`success` false); what() carries its message.
class BackendRequestFailed : public Error {
 public:
  using Error::Error;
};

// The text form of an id (a string as it is, an integer in decimal digits),
// percent-encoded so that it cannot change the path or query it goes into.
// Throws TypeError for any other kind of value.
std::string encoded_id(const Json& id);

// Truthiness as the backend's answers are read (null, false, 0, "" and empty
// containers are false).
using platform::is_truthy;

// Throws BackendRequestFailed("<what> failed: <message>") unless the answer's
// `success` is truthy.
void require_success(const Json& response, std::string_view what);

// The member `key` of `object`; throws KeyError when it is absent (or when
// `object` is no object).
const Json& required_member(const Json& object, std::string_view key);

}  // namespace orvane_data_processing::intake_helpers
