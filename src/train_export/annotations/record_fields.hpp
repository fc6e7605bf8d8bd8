#pragma once
// Reading members of item records the way every writer does: a missing
// required member is a KeyError, a member of the wrong kind a TypeError.

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// Member `key` of `object`; TypeError naming `what` when `object` is not a
// mapping, KeyError when the member is missing.
const Json& required_member(const Json& object, const char* key, std::string_view what = "record");

// Member `key` as a list (or map); an absent member reads as an empty one,
// a present one of another kind (null included) is a TypeError.
const Json& list_or_empty(const Json& object, const char* key);
const Json& map_or_empty(const Json& object, const char* key);

// Whether an annotation entry belongs to the version; an entry without
// `version` belongs to none.
bool version_matches(const Json& entry, const std::string& dataset_version);

}  // namespace orvane_data_processing::train_export
