// Stage one: the Kinetics CSV files into per-video, per-split annotations.

#include <cmath>
#include <limits>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/class_folder_layout.hpp"
#include "format_readers/kinetics_clip_import/csv_rows.hpp"
#include "format_readers/kinetics_clip_import/kinetics_clip_import.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;
namespace fr = odp::format_readers;

namespace orvane_data_processing::kinetics_clip_import {
namespace {

// Stands for a column the header does not name; it is compared in require_all and against split in
// read_annotation_text.
constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();

// Where each column stands in the header; a repeated name counts at its
// last place.
struct Columns {
  std::size_t label = kAbsent;
  std::size_t youtube_id = kAbsent;
  std::size_t time_start = kAbsent;
  std::size_t time_end = kAbsent;
  std::size_t split = kAbsent;

  // Names must match exactly, with case and spaces included, and unknown columns are ignored; for
  // a header "label,x,label", label ends up as 2.
  explicit Columns(const std::vector<std::string>& header) {
    for (std::size_t index = 0; index < header.size(); ++index) {
      const std::string& name = header[index];
      if (name == "label") label = index;
      if (name == "youtube_id") youtube_id = index;
      if (name == "time_start") time_start = index;
      if (name == "time_end") time_end = index;
      if (name == "split") split = index;
    }
  }

  // Only four columns are required; a missing split column is allowed and sends every row to
  // "unassigned". The KeyError names the first missing column in the listed order.
  void require_all(const std::string& path) const {
    const std::pair<const char*, std::size_t> required[] = {{"label", label},
                                                            {"youtube_id", youtube_id},
                                                            {"time_start", time_start},
                                                            {"time_end", time_end}};
    for (const auto& [name, index] : required) {
      if (index == kAbsent) throw KeyError(std::string(name) + " (no such column in " + path + ")");
    }
  }
};

// Guards against short rows: if a row has 3 fields and index 4 is asked for, a ValueError naming
// the row's first line is thrown instead of reading out of bounds.
const std::string& value_at(const std::vector<std::string>& row, std::size_t index,
                            const char* column, std::size_t line) {
  if (index >= row.size()) {
    throw ValueError("line " + std::to_string(line) + " has no value for " + column);
  }
  return row[index];
}

std::size_t split_index(std::string_view split_text) {
  // The value is trimmed and ASCII lower-cased first, so " Train " gives index 0; any other value,
  // an empty one included, throws KeyError with the normalized text.
  const std::string split = fr::ascii_lower(fr::strip_whitespace(split_text));
  for (std::size_t index = 0; index < kKineticsSplits.size(); ++index) {
    if (kKineticsSplits[index] == split) return index;
  }
  throw KeyError(split);
}

// A finite number in the lenient forms of the files, or nullopt.
std::optional<double> time_value(const std::string& text) {
  // parse_float's ValueError is caught so that a bad time only skips its row; an infinite or NaN
  // value also gives nullopt.
  try {
    const double value = parse_float(text);
    if (std::isfinite(value)) return value;
  } catch (const ValueError&) {
  }
  return std::nullopt;
}

void read_annotation_text(std::string_view text, const std::string& path,
                          KineticsAnnotations& videos) {
  CsvRows rows(text);
  std::vector<std::string> row;
  // The first line that holds anything names the columns.
  while (rows.next(row) && row.empty()) {
  }
  // Text that is empty or holds only blank lines has no header, so the file adds nothing and
  // raises nothing.
  if (row.empty()) return;
  const Columns columns(row);
  // Required columns are checked at the first data row, so a file with a header and no data rows
  // never raises for a missing column.
  bool checked = false;
  while (rows.next(row)) {
    if (row.empty()) continue;
    if (!checked) {
      columns.require_all(path);
      checked = true;
    }
    // Taken after next, so it is the line where this row began, even when a quoted field spans
    // several lines.
    const std::size_t line = rows.line_number();
    const std::string& youtube_id = value_at(row, columns.youtube_id, "youtube_id", line);
    // Without a split column the last entry of kKineticsSplits, "unassigned", is used.
    const std::size_t split = columns.split == kAbsent
                                  ? kKineticsSplits.size() - 1
                                  : split_index(value_at(row, columns.split, "split", line));
    const std::optional<double> start =
        time_value(value_at(row, columns.time_start, "time_start", line));
    const std::optional<double> end = time_value(value_at(row, columns.time_end, "time_end", line));
    // The label is read only after this check, so a row skipped for its times never raises for
    // lacking a label.
    if (!start || !end) {
      log_warning("Invalid duration values for %s", escape_unprintable(youtube_id));
      continue;
    }
    // A fresh id is made for each row, so reading the same file twice gives different ids.
    KineticsAnnotation annotation{generate_short_uuid(),
                                  value_at(row, columns.label, "label", line), *start, *end};
    KineticsVideoRecord* video = videos.find(youtube_id);
    // A video is created the first time its id is seen, which keeps first-occurrence order; later
    // rows for that id, from this file or another, append to the same record.
    if (video == nullptr) video = &videos.store(youtube_id, {});
    std::optional<KineticsSplitRecord>& record = video->splits[split];
    // The split record is created on that split's first row, with the youtube_id as its
    // sequence_name.
    if (!record) record = KineticsSplitRecord{youtube_id, {}};
    record->annotations.push_back(std::move(annotation));
  }
}

}  // namespace

// All files fill one shared index in the given order, so annotations for a video and split add up
// across files. A missing path is skipped, but any exception ends the call and the partly filled
// index is lost.
KineticsAnnotations get_kinetics_annotations(const std::vector<std::string>& annotation_paths) {
  KineticsAnnotations videos;
  for (const std::string& path : annotation_paths) {
    if (!fr::path_exists(path)) {
      log_warning("Annotation file not found: %s", escape_unprintable(path));
      continue;
    }
    read_annotation_text(fr::AnnotationText::read(path).text(), path, videos);
  }
  return videos;
}

// Adds to the caller's index, so repeated calls add up in the same way as the file loop does.
void read_kinetics_annotation_bytes(std::string_view bytes, const std::string& name,
                                    KineticsAnnotations& videos) {
  read_annotation_text(fr::AnnotationText::from_bytes(bytes).text(), name, videos);
}

std::pair<std::string, std::string> get_kinetics_dataset_item_details(std::string_view image_path) {
  const std::string path(image_path);
  return {platform::get_corresponding_split_type(path), fr::class_folder_of_address(path)};
}

Json KineticsAnnotation::to_json() const {
  Json annotation = fr::class_annotation_json(id, label);
  annotation["duration"] = Json::array({time_start, time_end});
  return annotation;
}

Json KineticsSplitRecord::to_json() const {
  Json list = Json::array();
  for (const KineticsAnnotation& annotation : annotations) list.push_back(annotation.to_json());
  return Json{{"sequence_name", sequence_name}, {"annotations", std::move(list)}};
}

// A split value that is none of the four gives nullptr, the same as a split without rows, so
// callers cannot tell these cases apart.
const KineticsSplitRecord* KineticsVideoRecord::find(std::string_view split_type) const {
  for (std::size_t index = 0; index < kKineticsSplits.size(); ++index) {
    if (kKineticsSplits[index] == split_type) return splits[index] ? &*splits[index] : nullptr;
  }
  return nullptr;
}

// All four split keys are always written; a split without rows is null.
Json KineticsVideoRecord::to_json() const {
  Json record = Json::object();
  for (std::size_t index = 0; index < kKineticsSplits.size(); ++index) {
    record[std::string(kKineticsSplits[index])] =
        splits[index] ? splits[index]->to_json() : Json(nullptr);
  }
  return record;
}

}  // namespace orvane_data_processing::kinetics_clip_import
