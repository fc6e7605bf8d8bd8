#pragma once
// NDJSON exports (one JSON object per data row, normally one per line), cut
// into brace-delimited pieces in one linear pass and parsed piece by piece.
//
// The cut follows strings and brace depth: a piece runs from an opening
// brace to the brace that closes it, so objects one per line, back to back
// or pretty-printed are found alike, and braces inside string values never
// end a piece. An object cut short (a truncated line) ends where an opening
// brace starts a line (column 0): that piece fails to parse and the object
// on the next line is still read. Objects pretty-printed with an inner
// brace in column 0 are therefore not read (pretty-printers indent). Text
// outside pieces is ignored.
//
// A piece that does not parse is logged at error level as
// "Invalid JSON entry: <parser's description>" and skipped. The file is
// read as annotation text: strict UTF-8 (a file that is not fails whole),
// a leading byte-order mark skipped.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::format_readers {

// Calls `on_piece` with each piece of `text`, in order (a truncated one
// included, without its line end).
void for_each_ndjson_piece(std::string_view text,
                           const std::function<void(std::string_view piece)>& on_piece);

// The objects of the NDJSON file at `file_path`, in file order. Raises what
// reading the file raises (FileNotFoundError, IoError, ValueError for bytes
// that are not UTF-8); a piece that does not parse never does.
std::vector<Json> load_ndjson(const std::string& file_path);

}  // namespace orvane_data_processing::format_readers
