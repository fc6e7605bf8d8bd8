/*
 * Reads a dataset item's per-version fields from its Json without changing it. The split and
 * annotation readers share one lookup: take the versionInfo or annotationInfo list, find the first
 * entry whose version string matches, and read a key from it, with defaults when the entry or key
 * is absent. Shape checks go through require_type and require_key, so a malformed item throws and
 * the calling stage decides what to do with it. extract_video_name_from_url stands apart and works
 * on the path of a frame address.
 */
#include "train_export/item_fields.hpp"

#include <string_view>

#include "core/errors.hpp"
#include "core/http_client.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// This is returned when no entry or no itemSetType exists. It is distinct from nullopt, which
// means the split was stored as null.
constexpr const char* kUnassigned = "unassigned";

void require_mapping(const Json& value, std::string_view what) {
  require_type(value.is_object(), what, "a mapping");
}

void require_list(const Json& value, std::string_view what) {
  require_type(value.is_array(), what, "a list");
}

// First entry of `entries` whose `version` equals `version`. With
// `version_required`, an entry lacking the key fails the call; otherwise it
// simply does not match.
const Json* first_entry_of_version(const Json& entries, std::string_view list_name,
                                   const std::string& version, bool version_required) {
  // The list's type is checked before any entry is read, so a non-list throws even when it is
  // empty of matches.
  require_list(entries, list_name);
  for (const Json& entry : entries) {
    require_mapping(entry, std::string(list_name) + " entry");
    // A missing version either fails the whole lookup or is passed over, depending on
    // version_required. A version of another type never matches.
    const Json* entry_version = find_key(entry, "version");
    if (entry_version == nullptr) {
      if (version_required) throw KeyError("version");
      continue;
    }
    // The comparison is exact text: "v1.0" does not match "1.0".
    if (entry_version->is_string() && entry_version->get_ref<const std::string&>() == version) {
      return &entry;
    }
  }
  return nullptr;
}

// Null gives nullopt; any other non-string throws.
std::optional<std::string> text_or_null(const Json& value, std::string_view what) {
  if (value.is_null()) return std::nullopt;
  require_type(value.is_string(), what, "a str or None");
  return value.get<std::string>();
}

// Returns a copy. A value that is neither null nor a list throws.
Json list_or_null(const Json& value, std::string_view what) {
  if (!value.is_null()) require_list(value, what);
  return value;
}

std::optional<std::string> set_type_from(const Json& dataset_item, std::string_view list_name,
                                         const std::string& dataset_version) {
  require_mapping(dataset_item, "dataset_item");
  // A missing versionInfo or annotationInfo list throws rather than defaulting to "unassigned".
  const Json& entries = require_key(dataset_item, list_name);
  // Required versions mean that one entry without a version key fails the lookup, even when a
  // later entry matches.
  const Json* entry = first_entry_of_version(entries, list_name, dataset_version, true);
  // Example: entries [{version: "v2.0", itemSetType: "train"}] looked up with "v1.0" match nothing
  // and give "unassigned".
  if (entry == nullptr) return kUnassigned;
  const Json* set_type = find_key(*entry, "itemSetType");
  if (set_type == nullptr) return kUnassigned;
  return text_or_null(*set_type, "itemSetType");
}

// The entry's annotation list as stored (null stays null); a shared empty
// list when the entry or its key is absent.
const Json& annotations_of_entry(const Json* entry) {
  // The empty list is static so that a reference to it outlives the call; being const, it is
  // shared unchanged by every caller.
  static const Json empty = Json::array();
  if (entry == nullptr) return empty;
  const Json* annotations = find_key(*entry, "annotation");
  if (annotations == nullptr) return empty;
  if (!annotations->is_null()) require_list(*annotations, "annotation");
  // This returns a reference into the item, valid only as long as the item is.
  return *annotations;
}

bool empty_or_null(const Json& list) {
  return list.is_null() || list.empty();
}

}  // namespace

std::optional<std::string> get_item_set_type(const Json& dataset_item,
                                             const std::string& dataset_version) {
  return set_type_from(dataset_item, "versionInfo", dataset_version);
}

std::optional<std::string> get_video_item_set_type(const Json& dataset_item,
                                                   const std::string& dataset_version) {
  return set_type_from(dataset_item, "annotationInfo", dataset_version);
}

const Json& image_annotations_ref(const Json& dataset_item, const std::string& dataset_version) {
  require_mapping(dataset_item, "dataset_item");
  const Json& entries = require_key(dataset_item, "versionInfo");
  return annotations_of_entry(
      first_entry_of_version(entries, "versionInfo", dataset_version, true));
}

Json get_image_annotations(const Json& dataset_item, const std::string& dataset_version) {
  // Returns a copy of what image_annotations_ref points to.
  return image_annotations_ref(dataset_item, dataset_version);
}

Json get_kinetics_annotations(const Json& dataset_item, const std::string& dataset_version) {
  require_mapping(dataset_item, "dataset_item");
  // annotationInfo wins whatever the version, and its whole list is returned.
  if (const Json* annotation_info = find_key(dataset_item, "annotationInfo")) {
    return list_or_null(*annotation_info, "annotationInfo");
  }
  const Json* version_info = find_key(dataset_item, "versionInfo");
  // With neither key present, the result is an empty list, whereas the image readers throw
  // KeyError.
  if (version_info == nullptr) return Json::array();
  return annotations_of_entry(
      first_entry_of_version(*version_info, "versionInfo", dataset_version, false));
}

std::optional<std::string> get_category_name(const Json& dataset_item,
                                             const std::string& dataset_version) {
  const Json& annotations = image_annotations_ref(dataset_item, dataset_version);
  // A null list and an empty list both mean no category.
  if (empty_or_null(annotations)) return std::nullopt;
  const Json& first = annotations.front();
  require_mapping(first, "annotation");
  // A first annotation without category throws KeyError, while the kinetics reader returns nullopt
  // in that case.
  return text_or_null(require_key(first, "category"), "category");
}

std::optional<std::string> get_kinetics_category_name(const Json& dataset_item,
                                                      const std::string& dataset_version) {
  // The result is held by value because get_kinetics_annotations returns a copy, and first refers
  // into it.
  const Json annotations = get_kinetics_annotations(dataset_item, dataset_version);
  if (empty_or_null(annotations)) return std::nullopt;
  const Json& first = annotations.front();
  require_mapping(first, "annotationInfo entry");
  const Json* video = find_key(first, "video");
  // A missing or null video list is treated like indexing None.
  if (video == nullptr || video->is_null())
    throw TypeError("'NoneType' object is not subscriptable");
  require_list(*video, "video");
  if (video->empty()) throw IndexError("list index out of range");
  const Json& first_label = video->front();
  require_mapping(first_label, "video annotation");
  const Json* category = find_key(first_label, "category");
  // A missing category gives nullopt, but a stored value of the wrong type throws.
  if (category == nullptr) return std::nullopt;
  return text_or_null(*category, "category");
}

const Json& get_first_file_info(const Json& dataset_item) {
  require_mapping(dataset_item, "dataset_item");
  const Json& file_info = require_key(dataset_item, "fileInfo");
  require_list(file_info, "fileInfo");
  // A missing, non-list or empty fileInfo throws here, so callers never see a null result.
  if (file_info.empty()) throw IndexError("list index out of range");
  const Json& first = file_info.front();
  require_mapping(first, "fileInfo entry");
  return first;
}

std::string extract_video_name_from_url(const std::string& url) {
  const std::string path = url_path(url);
  const std::size_t last = path.rfind('/');
  // A path without any "/" gets the placeholder name instead of an exception.
  if (last == std::string::npos) {
    // The query may hold a signature: only the redacted form is logged.
    log_warning("%s", "Unexpected URL format: " + redact_url(url));
    return "unknown_video";
  }
  // Takes the segment between the last two "/" characters. Example:
  // "/bucket/video42/frame_0001.jpg" gives "video42", and "a/b.jpg" gives "a" because start falls
  // back to 0. For "/b.jpg", last is 0, which gives an empty name.
  const std::size_t before = last == 0 ? std::string::npos : path.rfind('/', last - 1);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  return path.substr(start, last - start);
}

}  // namespace orvane_data_processing::train_export
