// Ground-truth files: one tracked box per line, nine comma-separated fields.

#include <charconv>
#include <cstring>
#include <exception>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/numbers.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/line_reader.hpp"
#include "format_readers/common/mot_box_properties.hpp"
#include "format_readers/mot_track_import/mot_track_import.hpp"

namespace orvane_data_processing::format_readers::mot_track_import {
namespace {

// The count of comma-separated fields a line must have; parse_gt reads fields 0 through 8 by
// position, so changing this count means changing those indices too.
constexpr std::size_t kFields = 9;

// Only the six ASCII white-space bytes, compared directly so the result never depends on a locale;
// a byte of 0x80 or above is never a space here.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a narrower view of the same buffer without copying; a line of only blanks comes back
// empty.
std::string_view ascii_trim(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// White space at both ends, Unicode spaces included (looked for only when
// an end is not ASCII).
std::string_view trim_line(std::string_view line) {
  // The cheap ASCII trim runs first, and the Unicode-aware strip_whitespace runs only when a
  // remaining end byte is 0x80 or above, as with a line ending in a multi-byte space.
  line = ascii_trim(line);
  if (!line.empty() && (static_cast<unsigned char>(line.front()) >= 0x80 ||
                        static_cast<unsigned char>(line.back()) >= 0x80)) {
    line = strip_whitespace(line);
  }
  return line;
}

// Plain decimal numbers take the quick road; every other spelling (a sign
// "+", "_" between digits, Unicode blanks) and every error go through the
// lenient parsers, which also word the errors.
std::int64_t field_int(std::string_view field) {
  // from_chars rejects leading blanks, so the text is trimmed first; parse_int still gets the
  // untrimmed field so its error message shows the field as written.
  const std::string_view text = ascii_trim(field);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check requires the whole text to be consumed: "12abc" stops at 'a' and "+5" fails at
  // the sign, so both go to parse_int, which accepts or rejects them.
  if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
  return parse_int(field);
}

// Same quick road as field_int, for doubles such as the box coordinates, confidence and
// visibility.
double field_float(std::string_view field) {
  const std::string_view text = ascii_trim(field);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
  return parse_float(field);
}

// Cuts `line` at every ","; false when it does not hold exactly nine pieces.
bool split_fields(std::string_view line, std::array<std::string_view, kFields>& fields) {
  std::size_t count = 0;
  const char* position = line.data();
  const char* const end = line.data() + line.size();
  for (;;) {
    const void* comma = std::memchr(position, ',', static_cast<std::size_t>(end - position));
    const char* field_end = comma ? static_cast<const char*>(comma) : end;
    // Checked before the write, so a tenth piece returns false instead of writing past the end of
    // the array.
    if (count == kFields) return false;
    fields[count++] = std::string_view(position, static_cast<std::size_t>(field_end - position));
    if (comma == nullptr) break;
    position = field_end + 1;
  }
  // Too few pieces also fail: "1,2,3" gives three pieces, and an empty line gives one empty piece.
  return count == kFields;
}

}  // namespace

// Frame 7 gives "000007.jpg"; a number wider than six digits is written in full.
std::string MotAnnotation::file_name() const {
  return fmt::format("{:06d}.jpg", frame);
}

Json MotAnnotation::to_json(std::string_view img_dir) const {
  Json record = Json::object();
  // Track "3" in frame 12 gives the id "3_12".
  record["id"] = track_id + "_" + std::to_string(frame);
  record["order"] = frame;
  Json properties = calculate_mot_bbox_properties(bbox);
  // The box-derived keys are copied in first, so a fixed key set after them takes precedence on a
  // name clash.
  for (auto& [key, value] : properties.items()) record[key] = std::move(value);
  record["confidence"] = confidence;
  record["category"] = category;
  record["visibility"] = visibility;
  record["segmentation"] = Json::array();
  record["isCrowd"] = Json::array();
  record["masks"] = Json::array();
  std::string name = file_name();
  // With no image folder the location is the bare file name.
  std::string location = img_dir.empty() ? name : path_join({img_dir, name});
  record["file_name"] = std::move(name);
  record["file_location"] = std::move(location);
  record["track_id"] = track_id;
  return record;
}

void GroundTruth::add(MotAnnotation annotation) {
  // try_emplace records the position the frame will take before emplace_back adds it, so index_
  // maps each frame to its slot in frames_; a repeated frame appends to its existing list, keeping
  // file order.
  const auto [found, added] = index_.try_emplace(annotation.frame, frames_.size());
  if (added) frames_.emplace_back(annotation.frame, std::vector<MotAnnotation>{});
  frames_[found->second].second.push_back(std::move(annotation));
}

const std::vector<MotAnnotation>* GroundTruth::find(std::int64_t frame) const {
  const auto found = index_.find(frame);
  // The pointer addresses an element of frames_, so a later add may reallocate that vector and
  // leave it dangling.
  return found == index_.end() ? nullptr : &frames_[found->second].second;
}

Json GroundTruth::to_json() const {
  Json all = Json::object();
  for (const auto& [frame, annotations] : frames_) {
    Json& list = all[std::to_string(frame)] = Json::array();
    for (const MotAnnotation& annotation : annotations)
      list.push_back(annotation.to_json(img_dir_));
  }
  return all;
}

// Everything added before an exception stays in the result; the try block also covers opening the
// reader, so a missing file yields an empty GroundTruth.
GroundTruth parse_gt(const std::string& gt_path, const std::string& img_dir) {
  GroundTruth result(img_dir);
  try {
    LineReader reader(gt_path);
    std::string_view raw;
    std::array<std::string_view, kFields> fields;
    while (reader.next(raw)) {
      // Only the ends of the whole line are trimmed, and a line of only blanks becomes empty and
      // is skipped as malformed.
      const std::string_view line = trim_line(raw);
      if (!split_fields(line, fields)) {
        log_warning("Skipping malformed line in %s: %s", gt_path, escape_unprintable(line));
        continue;
      }
      MotAnnotation annotation;
      // A numeric field that does not convert throws, ending the whole file at the handlers below
      // rather than skipping just this line.
      annotation.frame = field_int(fields[0]);
      annotation.bbox = {field_float(fields[2]), field_float(fields[3]), field_float(fields[4]),
                         field_float(fields[5])};
      annotation.confidence = field_float(fields[6]);
      annotation.visibility = field_float(fields[8]);
      // Track and category are kept untrimmed, so " 3" and "3" are different tracks.
      annotation.track_id = std::string(fields[1]);
      annotation.category = std::string(fields[7]);
      result.add(std::move(annotation));
    }
  } catch (const FileNotFoundError&) {
    log_error("Ground truth file not found: %s", gt_path);
  } catch (const std::exception& error) {
    log_error("Error parsing ground truth file %s: %s", gt_path, escape_unprintable(error.what()));
  }
  return result;
}

}  // namespace orvane_data_processing::format_readers::mot_track_import
