/*
 * Typed lookups into item records shared by the writers, all built on find_key and require_type so
 * that errors name the member and the expected kind.
 */
#include "train_export/annotations/record_fields.hpp"

#include "core/errors.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Takes the kind test as a pointer to a Json member function so list and map lookups share one
// body. The fallback is returned by reference, so callers pass static empties that live for the
// whole program.
const Json& member_of_kind(const Json& object, const char* key, const Json& empty,
                           bool (Json::*is_kind)() const noexcept, const char* kind) {
  const Json* value = find_key(object, key);
  if (value == nullptr) return empty;
  require_type(((*value).*is_kind)(), key, kind);
  return *value;
}

}  // namespace

const Json& required_member(const Json& object, const char* key, std::string_view what) {
  require_type(object.is_object(), what, "a mapping");
  const Json* value = find_key(object, key);
  if (value == nullptr) throw KeyError(key);
  return *value;
}

const Json& list_or_empty(const Json& object, const char* key) {
  static const Json empty = Json::array();
  return member_of_kind(object, key, empty, &Json::is_array, "a list");
}

const Json& map_or_empty(const Json& object, const char* key) {
  static const Json empty = Json::object();
  return member_of_kind(object, key, empty, &Json::is_object, "a mapping");
}

bool version_matches(const Json& entry, const std::string& dataset_version) {
  require_type(entry.is_object(), "annotationInfo entry", "a mapping");
  const Json* version = find_key(entry, "version");
  return version != nullptr && *version == dataset_version;
}

}  // namespace orvane_data_processing::train_export
