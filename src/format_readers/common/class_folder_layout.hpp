#pragma once
// Datasets sorted into split and class folders: a file's class is the
// folder that directly holds it, its split the one its path names. The
// class-folder importers of images and videos and the Kinetics importer
// read both from an item's storage address.
//
// An address that is a URL ("scheme://...") loses its query and fragment,
// and its path is percent-decoded, before the path text is normalised
// ("air%20drumming" is the class "air drumming"); the scheme and host stay
// leading components. Plain paths are taken as they are.

#include <string>
#include <string_view>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

// The class folder of a file: the second-to-last component of the
// normalised path text; "" when the path has fewer than two components
// (a bare file name, or "/cat.jpg" whose first component is empty).
std::string class_folder_of_address(std::string_view address);

// A class annotation without geometry: the eleven canonical keys with `id`
// (a short unique id), empty lists, zero numbers and `category`.
Json class_annotation_json(std::string id, std::string category);

// What a class-folder path yields: its split (the one the unchanged path
// names), its class folder and the list of its one class annotation.
struct ClassFolderDetails {
  std::string split_type;
  std::string category;
  Json annotations;
};

// Logs "No split type for image: %s, category: %s" (address without its
// query) when the path names no split.
ClassFolderDetails class_folder_item_details(std::string_view image_path);

// Logs `format` with the value's text form at debug level, URL queries
// redacted; nothing is formatted unless debug lines are kept.
void log_debug_redacted(std::string_view format, const Json& value);

}  // namespace orvane_data_processing::format_readers
