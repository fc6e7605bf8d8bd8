#pragma once
// The objects of an NDJSON file as simdjson elements, for readers that take
// only some fields of each (no ordered Json is built for them). Include only
// from .cpp files: simdjson.h is large. The cut and the logging are those
// of ndjson.hpp.

#include <simdjson.h>

#include <functional>
#include <string>

#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::format_readers {

// `entry` is always an object.
using NdjsonEntryFn = std::function<void(simdjson::dom::element entry)>;

// Reads the file (as load_ndjson does, same failures) and calls `on_entry`
// with each object, in file order. An element lives until the call returns.
void for_each_ndjson_entry(const std::string& file_path, const NdjsonEntryFn& on_entry);

// The same over text read with simdjson's padding (read_json_text).
void for_each_ndjson_entry(const AnnotationText& text, const NdjsonEntryFn& on_entry);

}  // namespace orvane_data_processing::format_readers
