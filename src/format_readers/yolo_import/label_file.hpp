#pragma once
// One YOLO label file: "class x_center y_center width height" per line,
// normalised to the image size, read into annotation records. Lines are
// judged one by one; what a line's failure or warning logs is kept with the
// result, so that files read on several threads still log in file order.

#include <string>
#include <string_view>
#include <vector>

#include "format_readers/common/importer_records.hpp"
#include "format_readers/yolo_import/class_list.hpp"

namespace orvane_data_processing::yolo_import {

// A log line held back until the file's turn comes.
struct DeferredLog {
  enum class Level { warning, error };
  Level level;
  std::string message;
};

struct LabelLines {
  std::vector<format_readers::AnnotationRecord> annotations;
  std::vector<DeferredLog> logs;
};

// Reads every line of a label file's text. A line with fewer than five
// fields is passed over silently; a class id that is no integer, a
// coordinate that is no number or a class lookup that fails gives "Error
// processing line N in PATH: ..."; a box outside 0..1 (NaN included) gives
// "Invalid bbox values in PATH, line N". A polygon line (the class and an
// even number, at least six, of coordinates) yields the polygon's bounding
// box; other lines take their first four numbers as the box.
LabelLines read_label_lines(std::string_view text, std::string_view path, const ClassNames& names);

struct LabelFileResult {
  enum class Outcome { not_found, readme, failed, read };
  Outcome outcome = Outcome::not_found;
  std::string stem;        // the image's key
  std::string split_type;  // of the label file's path
  LabelLines lines;
  std::string failure;  // the description of a failed file
};

// Reads the label file at `path` (strict UTF-8, byte-order mark skipped,
// universal newlines). Never throws.
LabelFileResult read_label_file(const std::string& path, const ClassNames& names);

// A name without its last extension, the way YOLO datasets pair label files
// and images: a.b.txt gives a.b, a name without a dot gives "".
std::string strip_last_extension(std::string_view name);

}  // namespace orvane_data_processing::yolo_import
