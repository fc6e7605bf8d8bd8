#pragma once
// CSV rows in the common spreadsheet dialect: "," between fields, CR LF after
// every row, a field quoted only when it holds a comma, a quote, CR or LF
// (quotes inside doubled). Values that are not texts take their plain text
// form (3, 3.0, 1e-05, True); null is an empty field.

#include <fstream>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

// One field's text as it stands in the file.
std::string csv_field(const Json& value);

// Owns one output file; rows go to the file as they are written.
class CsvRowWriter {
 public:
  // Creates or truncates `path`; throws IoError when it cannot be opened.
  explicit CsvRowWriter(const std::string& path);

  void write_row(const std::vector<Json>& fields);
  // Flushes and closes; throws IoError when the data could not be written.
  void close();

  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
  std::ofstream out_;
};

}  // namespace orvane_data_processing::train_export
