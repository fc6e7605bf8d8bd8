#pragma once
// One COCO annotation file, as text already read: the part of stage one
// below the file's existence test (also the entry of the fuzzing target).

#include <string>

#include "format_readers/coco_import/coco_import.hpp"
#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::coco_import {

// Adds the file's image records to `details`. Logs "Invalid JSON in PATH:
// ..." or "Missing images in PATH" and adds nothing for such files; throws
// what fails the rest of the file (its earlier records stay in `details`).
void read_coco_text(format_readers::AnnotationText text, const std::string& path,
                    CocoDetailsMap& details);

}  // namespace orvane_data_processing::coco_import
