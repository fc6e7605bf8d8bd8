#pragma once
// Readers of a dataset item's per-version fields: split, annotations,
// category, and the video name in a frame address. None of them changes the
// item; none catches errors (a missing key throws KeyError, a value of the
// wrong kind TypeError), so the calling stage decides what happens to the
// item.

#include <optional>
#include <string>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

inline constexpr const char* kDefaultVersion = "v1.0";

// Split of an image item for the version, from `versionInfo`: the first entry
// whose `version` matches decides; "unassigned" when none matches or the entry
// has no `itemSetType`; nullopt when it is stored as null.
std::optional<std::string> get_item_set_type(const Json& dataset_item,
                                             const std::string& dataset_version = kDefaultVersion);

// The same from `annotationInfo` (video items).
std::optional<std::string> get_video_item_set_type(
    const Json& dataset_item, const std::string& dataset_version = kDefaultVersion);

// Annotations of the version from `versionInfo`: a list, or null when stored
// as null; an empty list when nothing matches.
Json get_image_annotations(const Json& dataset_item,
                           const std::string& dataset_version = kDefaultVersion);

// The same list without a copy, for readers that only look (a shared empty
// list when nothing matches).
const Json& image_annotations_ref(const Json& dataset_item,
                                  const std::string& dataset_version = kDefaultVersion);

// The whole `annotationInfo` list when the item has that key (any version);
// otherwise the version's annotations from `versionInfo` (absent: empty).
Json get_kinetics_annotations(const Json& dataset_item,
                              const std::string& dataset_version = kDefaultVersion);

// Category of the first annotation of the version; nullopt when there is none.
std::optional<std::string> get_category_name(const Json& dataset_item,
                                             const std::string& dataset_version = kDefaultVersion);

// Category of the first video-level annotation of the first `annotationInfo`
// entry; nullopt when there is none.
std::optional<std::string> get_kinetics_category_name(
    const Json& dataset_item, const std::string& dataset_version = kDefaultVersion);

// The first element of a video item's `fileInfo` list: KeyError without the
// key, TypeError for a value that is not a list or an element that is not a
// mapping, IndexError for an empty list.
const Json& get_first_file_info(const Json& dataset_item);

// The second-to-last "/" segment of the URL's path ("unknown_video", with a
// warning, when the path holds no "/").
std::string extract_video_name_from_url(const std::string& url);

}  // namespace orvane_data_processing::train_export
