#pragma once
// JSON annotation files read through simdjson's DOM (fast enough for COCO
// files of several hundred megabytes), with the value rules of
// value_conversions.hpp and coco_id_key.hpp over simdjson's elements.
// Include only from .cpp files: simdjson.h is large.
//
// NaN and Infinity literals and integers beyond 64 bits are refused as
// invalid JSON (simdjson's rules; the backend could not store them).

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/common/coco_id_key.hpp"

namespace orvane_data_processing::format_readers {

// The text of a file is no JSON document; what() is the parser's message.
class JsonSyntaxError : public ValueError {
 public:
  using ValueError::ValueError;
};

// Reads `path` as annotation text (strict UTF-8, byte-order mark skipped)
// with the padding simdjson needs.
AnnotationText read_json_text(const std::string& path);

// Parses `text` (read by read_json_text or with SIMDJSON_PADDING) into
// `parser`; the element lives as long as the parser's next parse.
// JsonSyntaxError when it is not one JSON document.
simdjson::dom::element parse_json_document(simdjson::dom::parser& parser,
                                           const AnnotationText& text);

// Gives the memory of a large parse's structural indexes, spent once the
// document is built, back to the system (release_pages); the document and
// the parser stay usable.
void release_parse_scratch(simdjson::dom::parser& parser) noexcept;

// The top-level object of a COCO-style file. A text that is no JSON is
// logged "Invalid JSON in <path>: <why>" (the file is then skipped:
// nullopt); a top level that is no object raises TypeError. Takes the
// text, freed with the call (the document keeps copies of its strings), and
// releases the parse's scratch, so that what is made from the document next
// takes their pages rather than fresh ones.
std::optional<simdjson::dom::object> parse_top_level_object(simdjson::dom::parser& parser,
                                                            AnnotationText text,
                                                            const std::string& path);

// The value as ordered Json, number kinds kept.
Json to_json(simdjson::dom::element element);

// The value rules of value_conversions.hpp, over an element.
double element_as_float(simdjson::dom::element element);
std::int64_t element_as_int(simdjson::dom::element element);

// The element as an id (TypeError for arrays and objects).
CocoIdKey element_id_key(simdjson::dom::element element);

// The text form: a text as it is, other values as to_text shows them
// (1, 1.5, None, True, [1, 2]).
std::string element_text_form(simdjson::dom::element element);

// The element as an object or an array, by value: a reference into the
// simdjson_result temporary would dangle inside a range-for. Only for
// elements of that type.
inline simdjson::dom::object object_of(simdjson::dom::element element) {
  return element.get_object().value_unsafe();
}
inline simdjson::dom::array array_of(simdjson::dom::element element) {
  return element.get_array().value_unsafe();
}

// The kind as the files' own tools name it: "list", "dict", "int", "float",
// "str", "bool", "NoneType".
const char* element_kind_name(simdjson::dom::element element);

// Whether the value counts as true: a non-empty list, object or text, a
// non-zero number, true.
bool element_is_truthy(simdjson::dom::element element);

// The elements of a list to walk. A text or an object holds nothing of use
// (walking it gives texts, which no reader takes); other values cannot be
// walked: TypeError "'<kind>' object is not iterable".
std::vector<simdjson::dom::element> element_items(simdjson::dom::element element);

// The TypeError of element_items for a value that cannot be walked.
void require_iterable(simdjson::dom::element element);

// The same walk without collecting: `visit` is called with each element.
template <typename Visit>
void for_each_element(simdjson::dom::element element, Visit&& visit) {
  require_iterable(element);
  if (element.type() != simdjson::dom::element_type::ARRAY) return;
  for (const simdjson::dom::element item : array_of(element)) visit(item);
}

// The member `key` of an object; a repeated key gives its last value, as
// in every other reading here.
std::optional<simdjson::dom::element> object_member(simdjson::dom::object object,
                                                    std::string_view key);

// The members `keys` of an object, found in one pass (a repeated key gives
// its last value).
template <std::size_t N>
std::array<std::optional<simdjson::dom::element>, N> object_members(
    simdjson::dom::object object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<simdjson::dom::element>, N> found;
  for (const auto field : object) {
    for (std::size_t index = 0; index < N; ++index) {
      if (field.key == keys[index]) {
        found[index] = field.value;
        break;
      }
    }
  }
  return found;
}

}  // namespace orvane_data_processing::format_readers
