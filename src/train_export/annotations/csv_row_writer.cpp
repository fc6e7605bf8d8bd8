/*
 * Formats Json values as CSV fields and writes them row by row through an owned ofstream. The
 * stream is checked after each row and on close, so a write failure surfaces as IoError naming the
 * path.
 */
#include "train_export/annotations/csv_row_writer.hpp"

#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

std::string csv_field(const Json& value) {
  if (value.is_null()) return {};
  std::string text = value.is_string() ? value.get<std::string>() : to_text(value);
  // A field is quoted only when it needs to be; a"b, for example, is written as "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

CsvRowWriter::CsvRowWriter(const std::string& path)
    : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
  if (!out_) throw IoError("cannot open " + path + " for writing");
}

void CsvRowWriter::write_row(const std::vector<Json>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  line += "\r\n";
  out_ << line;
  if (!out_) throw IoError("cannot write to " + path_);
}

void CsvRowWriter::close() {
  // Calling close a second time does nothing and does not throw.
  if (!out_.is_open()) return;
  out_.close();
  if (!out_) throw IoError("cannot write to " + path_);
}

}  // namespace orvane_data_processing::train_export
