/*
 * Turns YOLO label text into annotation records. read_label_file checks that the file exists,
 * takes the stem and the split from the path, passes over readme files and gives the text to
 * read_label_lines. read_label_lines splits each line into fields, builds a normalised box with
 * read_box and a record with annotation_of. Problems with a line are collected as DeferredLog
 * entries instead of being logged, and a failure of the whole file becomes an Outcome, so the
 * caller can report both in file order. Class ids become category names through the ClassNames
 * passed in.
 */
#include "format_readers/yolo_import/label_file.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "platform/backend_helpers.hpp"

namespace orvane_data_processing::yolo_import {
namespace {

using format_readers::AnnotationRecord;

bool is_normalised(double value) {
  // Every comparison with NaN is false, so a NaN coordinate rejects the box.
  return value >= 0.0 && value <= 1.0;  // false for NaN
}

bool is_polygon(std::size_t field_count) {
  // Callers pass at least five fields, so the subtraction cannot wrap. For example, 7 fields give
  // 6 coordinates, a polygon; 5 give 4 and 8 give an odd 7, both read as plain boxes; 6 fields
  // form a box whose fifth number is ignored.
  const std::size_t coordinates = field_count - 1;
  return coordinates >= 6 && coordinates % 2 == 0;
}

// The box [x_center, y_center, width, height] of the line's fields, or
// nothing when a coordinate lies outside 0..1.
std::optional<std::array<double, 4>> read_box(const std::vector<std::string_view>& fields) {
  if (!is_polygon(fields.size())) {
    std::array<double, 4> box{};
    // Only fields 1 to 4 are parsed here. parse_float throws on a field that is no number, and
    // read_label_lines turns that into an error message for the line.
    for (std::size_t i = 0; i < 4; ++i) box[i] = parse_float(fields[i + 1]);
    if (!std::all_of(box.begin(), box.end(), is_normalised)) return std::nullopt;
    return box;
  }
  std::vector<double> coordinates;
  coordinates.reserve(fields.size() - 1);
  for (std::size_t i = 1; i < fields.size(); ++i) coordinates.push_back(parse_float(fields[i]));
  if (!std::all_of(coordinates.begin(), coordinates.end(), is_normalised)) return std::nullopt;
  // Starting the minimums at 1 and the maximums at 0 is sound because every coordinate has already
  // been checked to lie within 0..1. The points (0.2,0.4), (0.6,0.1), (0.4,0.9) span x 0.2..0.6
  // and y 0.1..0.9, giving the box [0.4, 0.5, 0.4, 0.8].
  double x_min = 1.0, x_max = 0.0, y_min = 1.0, y_max = 0.0;
  for (std::size_t i = 0; i < coordinates.size(); i += 2) {
    x_min = std::min(x_min, coordinates[i]);
    x_max = std::max(x_max, coordinates[i]);
    y_min = std::min(y_min, coordinates[i + 1]);
    y_max = std::max(y_max, coordinates[i + 1]);
  }
  return std::array<double, 4>{(x_min + x_max) / 2.0, (y_min + y_max) / 2.0, x_max - x_min,
                               y_max - y_min};
}

AnnotationRecord annotation_of(const std::array<double, 4>& box, std::string category) {
  const auto& [x_center, y_center, width, height] = box;
  AnnotationRecord record;
  record.id = generate_short_uuid();
  record.bbox = box;
  record.box = format_readers::BoxProperties{
      .height = height, .width = width, .center = {x_center, y_center}, .area = width * height};
  record.category = std::move(category);
  return record;
}

}  // namespace

LabelLines read_label_lines(std::string_view text, std::string_view path, const ClassNames& names) {
  LabelLines result;
  const std::string shown_path = escape_unprintable(path);
  const std::vector<std::string_view> lines = format_readers::split_lines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::size_t line_number = index + 1;
    const std::vector<std::string_view> fields = format_readers::split_whitespace(lines[index]);
    // Blank lines and lines with fewer than five fields are skipped without any message.
    if (fields.size() < 5) continue;
    try {
      // The class id is parsed first, so an id that is no integer gives an error even when the box
      // is also bad. The category lookup runs only after the box passes.
      const std::int64_t class_id = parse_int(fields[0]);
      const auto box = read_box(fields);
      if (!box) {
        result.logs.push_back(
            {DeferredLog::Level::warning,
             format_log_message("Invalid bbox values in %s, line %d", shown_path, line_number)});
        continue;
      }
      // names.category can throw KeyError or ValueError; the handler below turns either into an
      // error message for this line.
      result.annotations.push_back(annotation_of(*box, names.category(class_id)));
    } catch (const std::exception& error) {
      result.logs.push_back({DeferredLog::Level::error,
                             format_log_message("Error processing line %d in %s: %s", line_number,
                                                shown_path, escape_unprintable(error.what()))});
    }
  }
  return result;
}

LabelFileResult read_label_file(const std::string& path, const ClassNames& names) {
  LabelFileResult result;
  // A missing file returns the default not_found outcome, with an empty stem and split.
  if (!format_readers::path_exists(path)) return result;
  try {
    result.stem = strip_last_extension(path_basename(path));
    result.split_type = platform::get_corresponding_split_type(path);
    // The readme test ignores case and matches any stem that begins with "readme", such as
    // "README" or "readme_notes".
    if (format_readers::ascii_lower(result.stem).starts_with("readme")) {
      result.outcome = LabelFileResult::Outcome::readme;
      return result;
    }
    const auto text = format_readers::AnnotationText::read(path);
    result.lines = read_label_lines(text.text(), path, names);
    result.outcome = LabelFileResult::Outcome::read;
  } catch (const std::exception& error) {
    result.outcome = LabelFileResult::Outcome::failed;
    result.failure = error.what();
  }
  return result;
}

std::string strip_last_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

}  // namespace orvane_data_processing::yolo_import
