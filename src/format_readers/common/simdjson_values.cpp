/*
 * Connects simdjson's DOM elements to the readers: reading padded text, parsing with huge-page
 * preparation for large documents, and converting or inspecting single elements.
 * parse_top_level_object parses through parse_json_document, then releases the structural indexes,
 * which the built document no longer needs. The element helpers read the common number kinds
 * directly and fall back to to_json plus value_conversions for the rest, so their error texts come
 * from one place. Elements stay valid only while the parser's document they point into does.
 */
#include "format_readers/common/simdjson_values.hpp"

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "format_readers/common/large_buffers.hpp"
#include "format_readers/common/value_conversions.hpp"

namespace orvane_data_processing::format_readers {

using simdjson::dom::element;
using simdjson::dom::element_type;

AnnotationText read_json_text(const std::string& path) {
  // The padding lets each parse pass false for reallocation and read the text where it lies.
  return AnnotationText::read(path, simdjson::SIMDJSON_PADDING);
}

namespace {

// The size of the structural index simdjson keeps for a capacity of
// `capacity` bytes.
std::size_t structural_index_bytes(std::size_t capacity) {
  // Two entries beyond the capacity, four bytes each: a capacity of 100 gives 408 bytes.
  return (capacity + 2) * sizeof(std::uint32_t);
}

// Makes room for a large document before the parse, so that the parser's
// buffers (tape, texts, structural indexes: several times the text's size)
// can be advised into huge pages before they are first touched.
void prepare_for_large_document(simdjson::dom::parser& parser, std::size_t size) {
  // Small documents, and a parser already large enough, skip the preparation; the ordinary parse
  // then allocates as it needs.
  if (size < kLargeBufferBytes || parser.capacity() >= size) return;
  if (const auto error = parser.allocate(size); error != simdjson::SUCCESS) {
    // What the parse itself would have reported (too large, out of memory).
    throw JsonSyntaxError(simdjson::error_message(error));
  }
  // The parser allocates the document's tape and texts only when it
  // parses; allocated now, they can be advised before they are touched.
  if (const auto error = parser.doc.allocate(size); error != simdjson::SUCCESS) {
    throw JsonSyntaxError(simdjson::error_message(error));
  }
  // The sizes simdjson allocates for a capacity of `size`.
  advise_huge_pages(parser.doc.tape.get(), (size + 3) * sizeof(std::uint64_t));
  advise_huge_pages(parser.doc.string_buf.get(), 5 * size / 3);
  if (parser.implementation) {
    advise_huge_pages(parser.implementation->structural_indexes.get(),
                      structural_index_bytes(size));
  }
}

}  // namespace

void release_parse_scratch(simdjson::dom::parser& parser) noexcept {
  if (parser.implementation) {
    // The length follows the parser's current capacity, by the same formula used when the pages
    // were advised.
    release_pages(parser.implementation->structural_indexes.get(),
                  structural_index_bytes(parser.capacity()));
  }
}

element parse_json_document(simdjson::dom::parser& parser, const AnnotationText& text) {
  const std::string_view json = text.text();
  // Called before parsing, so the parse writes into the prepared buffers rather than allocating
  // its own.
  prepare_for_large_document(parser, json.size());
  element document;
  const auto error =
      parser.parse(reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), false)
          .get(document);
  if (error) throw JsonSyntaxError(simdjson::error_message(error));
  return document;
}

std::optional<simdjson::dom::object> parse_top_level_object(simdjson::dom::parser& parser,
                                                            AnnotationText text,
                                                            const std::string& path) {
  element document;
  try {
    document = parse_json_document(parser, text);
  } catch (const JsonSyntaxError& error) {
    log_error("Invalid JSON in %s: %s", escape_unprintable(path), error.what());
    return std::nullopt;
  }
  // Released after a successful parse but before the type check, so the pages are returned even
  // when a TypeError follows.
  release_parse_scratch(parser);
  if (document.type() != element_type::OBJECT) {
    throw TypeError("the top level is a " + std::string(element_kind_name(document)) +
                    ", not a JSON object");
  }
  return object_of(document);
}

Json to_json(element value) {
  switch (value.type()) {
    case element_type::ARRAY: {
      Json array = Json::array();
      // value_unsafe is valid here because the switch has already established the kind.
      const simdjson::dom::array items = value.get_array().value_unsafe();
      for (const element item : items) array.push_back(to_json(item));
      return array;
    }
    case element_type::OBJECT: {
      Json object = Json::object();
      // A repeated key keeps its first place and takes its last value.
      const simdjson::dom::object fields = value.get_object().value_unsafe();
      for (const auto field : fields) {
        // Assigning by key in order gives the rule above: {"a":1,"b":2,"a":3} becomes
        // {"a":3,"b":2}.
        object[std::string(field.key)] = to_json(field.value);
      }
      return object;
    }
    case element_type::INT64:
      return value.get_int64().value_unsafe();
    case element_type::UINT64:
      // UINT64 appears only for integers above the int64 maximum, and it stays unsigned in the
      // Json.
      return value.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return value.get_double().value_unsafe();
    case element_type::STRING:
      return std::string(value.get_string().value_unsafe());
    case element_type::BOOL:
      return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

// The common kinds directly; the others through the one set of rules (and
// error texts) of value_conversions.hpp.
double element_as_float(element value) {
  // Doubles and signed integers skip the Json copy; for example, 3 becomes 3.0.
  if (value.type() == element_type::DOUBLE) return value.get_double().value_unsafe();
  if (value.type() == element_type::INT64) {
    return static_cast<double>(value.get_int64().value_unsafe());
  }
  return value_as_float(to_json(value));
}

std::int64_t element_as_int(element value) {
  if (value.type() == element_type::INT64) return value.get_int64().value_unsafe();
  // Everything else, uint64 and floats included, goes through value_as_int's checks and
  // truncation: 2.7 gives 2.
  return value_as_int(to_json(value));
}

CocoIdKey element_id_key(element value) {
  switch (value.type()) {
    case element_type::INT64:
      return CocoIdKey::integer(value.get_int64().value_unsafe());
    case element_type::UINT64:
      return CocoIdKey::unsigned_integer(value.get_uint64().value_unsafe());
    case element_type::DOUBLE:
      return CocoIdKey::real(value.get_double().value_unsafe());
    case element_type::STRING:
      return CocoIdKey::text(value.get_string().value_unsafe());
    case element_type::BOOL:
      return CocoIdKey::boolean(value.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return CocoIdKey::null();
    case element_type::ARRAY:
      throw TypeError("unhashable type: 'list'");
    case element_type::OBJECT:
      break;
  }
  throw TypeError("unhashable type: 'dict'");
}

std::string element_text_form(element value) {
  if (value.type() == element_type::STRING) return std::string(value.get_string().value_unsafe());
  // Texts come back bare and signed integers through to_string, so 7 gives "7"; 1.5 or true go
  // through to_text.
  if (value.type() == element_type::INT64) return std::to_string(value.get_int64().value_unsafe());
  return to_text(to_json(value));
}

const char* element_kind_name(element value) {
  switch (value.type()) {
    case element_type::ARRAY:
      return "list";
    case element_type::OBJECT:
      return "dict";
    case element_type::INT64:
    case element_type::UINT64:
      return "int";
    case element_type::DOUBLE:
      return "float";
    case element_type::STRING:
      return "str";
    case element_type::BOOL:
      return "bool";
    case element_type::NULL_VALUE:
      break;
  }
  return "NoneType";
}

bool element_is_truthy(element value) {
  switch (value.type()) {
    case element_type::ARRAY:
      return array_of(value).size() > 0;
    case element_type::OBJECT:
      return object_of(value).size() > 0;
    case element_type::INT64:
      return value.get_int64().value_unsafe() != 0;
    case element_type::UINT64:
      return value.get_uint64().value_unsafe() != 0;
    case element_type::DOUBLE:
      return value.get_double().value_unsafe() != 0.0;
    case element_type::STRING:
      return !value.get_string().value_unsafe().empty();
    case element_type::BOOL:
      return value.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      break;
  }
  return false;
}

void require_iterable(element value) {
  switch (value.type()) {
    case element_type::ARRAY:
    case element_type::STRING:
    case element_type::OBJECT:
      return;
    // Numbers, booleans and null raise here; for example, 5 gives "'int' object is not iterable".
    default:
      throw TypeError("'" + std::string(element_kind_name(value)) + "' object is not iterable");
  }
}

std::vector<element> element_items(element value) {
  std::vector<element> elements;
  require_iterable(value);
  // Only an array is walked; a text or an object passes the check and yields the empty vector.
  if (value.type() != element_type::ARRAY) return elements;
  const auto array = array_of(value);
  elements.reserve(array.size());
  for (const element item : array) elements.push_back(item);
  return elements;
}

std::optional<element> object_member(simdjson::dom::object object, std::string_view key) {
  std::optional<element> found;
  for (const auto field : object) {
    // The loop runs to the end rather than stopping at the first match, so the last repeated key
    // wins: {"k":1,"k":2} gives 2.
    if (field.key == key) found = field.value;
  }
  return found;
}

}  // namespace orvane_data_processing::format_readers
