/*
 * Splits CSV text into rows of fields in one forward scan over text_, keeping position_ and the
 * current line_ as shared state. next reuses the caller's vector, reads the quoted and unquoted
 * parts of each field, and calls take_line_end to consume "\r\n", "\n" or "\r" as a single break.
 * Before each row it copies line_ into row_line_, which is what line_number reports.
 */
#include "format_readers/kinetics_clip_import/csv_rows.hpp"

#include "core/errors.hpp"

namespace orvane_data_processing::kinetics_clip_import {

bool CsvRows::take_line_end() {
  if (position_ >= text_.size()) return false;
  // "\r\n" is consumed as one line end, so line_ goes up once and not twice.
  if (text_[position_] == '\r') {
    ++position_;
    if (position_ < text_.size() && text_[position_] == '\n') ++position_;
  } else if (text_[position_] == '\n') {
    ++position_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

bool CsvRows::next(std::vector<std::string>& fields) {
  std::size_t count = 0;
  if (position_ >= text_.size()) {
    fields.clear();
    return false;
  }
  row_line_ = line_;
  const auto field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& text = fields[count++];
    text.clear();
    return text;
  };
  // A line end at the very start of a row gives an empty row; callers use this to skip blank
  // lines.
  if (take_line_end()) {
    fields.clear();
    return true;
  }
  for (;;) {
    std::string& value = field();
    if (position_ < text_.size() && text_[position_] == '"') {
      ++position_;
      // Quoted part: up to the closing quote, "" read as one quote.
      for (;;) {
        // Scans to the next quote or line end; without one the quoted field never closes, so the
        // text ends inside it and reading fails.
        const std::size_t stop = text_.find_first_of("\"\r\n", position_);
        if (stop == std::string_view::npos) throw ValueError("unexpected end of data");
        value.append(text_.substr(position_, stop - position_));
        position_ = stop;
        if (text_[stop] == '"') {
          ++position_;
          if (position_ < text_.size() && text_[position_] == '"') {
            value += '"';
            ++position_;
            continue;
          }
          break;
        }
        // A line end inside quotes is counted in line_ and stored as '\n', so a quoted "a\r\nb"
        // reads as "a\nb".
        take_line_end();
        value += '\n';
      }
    }
    // Unquoted text, or what follows a closing quote, up to the field's end.
    const std::size_t stop = text_.find_first_of(",\r\n", position_);
    const std::size_t end = stop == std::string_view::npos ? text_.size() : stop;
    value.append(text_.substr(position_, end - position_));
    position_ = end;
    if (position_ < text_.size() && text_[position_] == ',') {
      ++position_;
      continue;
    }
    take_line_end();
    break;
  }
  // Removes any fields left over from a longer previous row, because the vector's storage is
  // reused.
  fields.resize(count);
  return true;
}

}  // namespace orvane_data_processing::kinetics_clip_import
