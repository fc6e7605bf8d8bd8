/*
 * Builds the what() texts of the errors whose message is formed from a key or a path, quoting that
 * text through to_repr of a JSON string.
 */
#include "core/errors.hpp"

#include <string>

#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace {
std::string python_repr(std::string_view text) {
  return to_repr(Json(std::string(text)));
}
}  // namespace

// what() holds the quoted key, while key() keeps it unquoted.
KeyError::KeyError(std::string_view key) : Error(python_repr(key)), key_(key) {}

FileNotFoundError::FileNotFoundError(std::string_view path)
    : IoError("[Errno 2] No such file or directory: " + python_repr(path)) {}

void require_type(bool ok, std::string_view what, std::string_view kind) {
  if (!ok) throw TypeError(std::string(what) + " must be " + std::string(kind));
}

}  // namespace orvane_data_processing
