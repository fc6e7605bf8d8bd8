#pragma once
// Reading the fields of Labelbox export entries over simdjson elements, with
// the defaults an export's absent members take. Include only from .cpp
// files: simdjson.h is large.

#include <simdjson.h>

#include <functional>
#include <optional>
#include <string_view>

namespace orvane_data_processing::format_readers {

// The value of `key` in `object` (the last one when the key repeats, as
// the JSON readers of the export's writers take it); nullopt when absent.
std::optional<simdjson::dom::element> labelbox_member(simdjson::dom::object object,
                                                      std::string_view key);

// The value as an object or a list; TypeError naming `what` otherwise.
simdjson::dom::object labelbox_object(simdjson::dom::element value, std::string_view what);
simdjson::dom::array labelbox_list(simdjson::dom::element value, std::string_view what);

// Calls `on_annotations` with the `annotations` object of every label of
// every project of the entry, in order. Absent "projects", "labels" or
// "annotations" give none or an empty object; members of another kind fail.
void for_each_label_annotations(
    simdjson::dom::element entry,
    const std::function<void(simdjson::dom::object annotations)>& on_annotations);

}  // namespace orvane_data_processing::format_readers
