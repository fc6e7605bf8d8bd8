#include "format_readers/common/ndjson.hpp"

#include <cstring>

#include "core/logging.hpp"
#include "format_readers/common/ndjson_entries.hpp"
#include "format_readers/common/simdjson_values.hpp"

namespace orvane_data_processing::format_readers {
namespace {

bool is_line_break(char c) {
  return c == '\n' || c == '\r';
}

// Where the piece that opens at `start` ends: one past its closing brace, or
// the line break before an opening brace in column 0, or the end of `text`.
std::size_t piece_end(std::string_view text, std::size_t start) {
  const std::size_t size = text.size();
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t at = start; at < size; ++at) {
    const char c = text[at];
    if (is_line_break(c)) {
      if (at + 1 < size && text[at + 1] == '{') return at;
      continue;
    }
    if (in_string) {
      // A raw line break cannot be escaped: it ends the line above.
      if (c == '\\' && at + 1 < size && !is_line_break(text[at + 1])) {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return at + 1;
    }
  }
  return size;
}

}  // namespace

void for_each_ndjson_piece(std::string_view text,
                           const std::function<void(std::string_view piece)>& on_piece) {
  std::size_t at = 0;
  while (at < text.size()) {
    const void* brace = std::memchr(text.data() + at, '{', text.size() - at);
    if (brace == nullptr) return;
    const std::size_t start =
        static_cast<std::size_t>(static_cast<const char*>(brace) - text.data());
    const std::size_t end = piece_end(text, start);
    on_piece(text.substr(start, end - start));
    at = end;
  }
}

void for_each_ndjson_entry(const AnnotationText& text, const NdjsonEntryFn& on_entry) {
  simdjson::dom::parser parser;
  for_each_ndjson_piece(text.text(), [&](std::string_view piece) {
    // The text is padded past its end, so every piece is followed by the
    // readable bytes simdjson may look at.
    simdjson::dom::element entry;
    const auto error =
        parser.parse(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), false)
            .get(entry);
    if (error) {
      log_error("Invalid JSON entry: %s", simdjson::error_message(error));
      return;
    }
    on_entry(entry);
  });
}

void for_each_ndjson_entry(const std::string& file_path, const NdjsonEntryFn& on_entry) {
  for_each_ndjson_entry(read_json_text(file_path), on_entry);
}

std::vector<Json> load_ndjson(const std::string& file_path) {
  std::vector<Json> entries;
  for_each_ndjson_entry(
      file_path, [&entries](simdjson::dom::element entry) { entries.push_back(to_json(entry)); });
  return entries;
}

}  // namespace orvane_data_processing::format_readers
