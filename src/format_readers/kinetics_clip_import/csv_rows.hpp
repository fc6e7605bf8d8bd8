#pragma once
// Rows of a CSV text in the common dialect: "," between fields, a field may
// be enclosed in double quotes ("" inside stands for one), rows end at
// "\r\n", "\n" or "\r" (inside a quoted field each line end reads as "\n").
// A quote inside an unquoted field is an ordinary character, and characters
// after a closing quote join the field, as lenient readers take them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_data_processing::kinetics_clip_import {

class CsvRows {
 public:
  explicit CsvRows(std::string_view text) : text_(text) {}

  // Reads the next row into `fields` (resized; their storage is reused). A
  // line without any character gives an empty row. False at the end of the
  // text. ValueError "unexpected end of data" when a quoted field is open at
  // the end.
  bool next(std::vector<std::string>& fields);

  // 1-based number of the line where the last row read began.
  std::size_t line_number() const noexcept { return row_line_; }

 private:
  // Consumes a line end at the position; false when there is none.
  bool take_line_end();

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
  std::size_t row_line_ = 0;
};

}  // namespace orvane_data_processing::kinetics_clip_import
