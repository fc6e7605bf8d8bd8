/*
 * Renders Json values in the text forms the header describes. to_repr walks a value recursively
 * through append_repr, which writes None/True/False, integers via to_chars, floats via
 * format_float, and lists and maps with ", " between items. Strings go through append_string_repr,
 * which picks a quote and passes the body to append_escaped. escape_unprintable runs the same
 * escaper with no quote, so quotes and backslashes pass through. append_escaped takes ASCII byte
 * by byte, decodes longer UTF-8 sequences with decode_utf8, and escapes code points found in the
 * unprintable ranges.
 */
#include "core/text_form.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "core/json_writer.hpp"
#include "core/unprintable_ranges.hpp"
#include "core/utf8.hpp"

namespace orvane_data_processing {

namespace {

using core_detail::decode_utf8;

constexpr char kHex[] = "0123456789abcdef";

// Binary search that only works when the ranges are sorted by start and do not overlap.
// upper_bound finds the first range starting above code, so only the range before it can hold
// code. With ranges (10,20) and (30,40), code 35 lands after (30,40) and 35 <= 40 gives true; code
// 25 lands after (10,20) and 25 > 20 gives false.
bool is_unprintable(unsigned code) {
  const auto& ranges = text_form_detail::kUnprintableRanges;
  const auto after =
      std::upper_bound(ranges.begin(), ranges.end(), code,
                       [](unsigned value, const std::pair<unsigned, unsigned>& range) {
                         return value < range.first;
                       });
  return after != ranges.begin() && code <= std::prev(after)->second;
}

void append_hex(std::string& out, unsigned code, int digits) {
  // Writes exactly `digits` lowercase hex digits, most significant first and zero-padded; bits
  // above the top digit are dropped. For code 0x1b with 2 digits, shift 4 gives '1' and shift 0
  // gives 'b'.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xfu];
}

void append_escaped_code(std::string& out, unsigned code) {
  if (code <= 0xff) {
    out += "\\x";
    append_hex(out, code, 2);
  } else if (code <= 0xffff) {
    out += "\\u";
    append_hex(out, code, 4);
  } else {
    out += "\\U";
    append_hex(out, code, 8);
  }
}

// Printable characters as they are, the others escaped. With a quote, the
// quote and backslashes are escaped too; bare text keeps them.
void append_escaped(std::string& out, std::string_view text, char quote) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const unsigned char c = *p;
    // An ASCII byte is a whole code point and needs no decoding. Only newline, carriage return and
    // tab get letter escapes; other controls and DEL get the \x form.
    if (c < 0x80) {
      // With a quote, only that quote and the backslash are escaped. The other quote character
      // passes unchanged.
      if (quote != '\0' && (c == '\\' || c == static_cast<unsigned char>(quote))) {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c < 0x20 || c == 0x7f) {
        append_escaped_code(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++p;
      continue;
    }
    unsigned code = 0;
    // decode_utf8 returns 0 for a bad lead byte, a cut-off sequence, an overlong form, a surrogate
    // or a value above 0x10ffff.
    const std::size_t length = decode_utf8(p, end, code);
    if (length == 0) {
      append_escaped_code(out, c);  // a stray byte shows as its value
      // Only one byte is consumed, so the next byte is tried again as a sequence start. For
      // example, bytes e2 28 give \xe2 and then '('.
      ++p;
      continue;
    }
    if (is_unprintable(code)) {
      append_escaped_code(out, code);
    } else {
      // A printable multi-byte character is copied as its input bytes.
      out.append(reinterpret_cast<const char*>(p), length);
    }
    p += length;
  }
}

void append_string_repr(std::string& out, const std::string& text) {
  const bool has_single = text.find('\'') != std::string::npos;
  const bool has_double = text.find('"') != std::string::npos;
  // Single quotes by default; double quotes only when the text holds ' and no ". For example, it's
  // gives "it's". A text with both kinds keeps ' as the quote and writes the inner one as \'.
  const char quote = has_single && !has_double ? '"' : '\'';
  out += quote;
  append_escaped(out, text, quote);
  out += quote;
}

void append_repr(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "None";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "True" : "False";
      return;
    case Json::value_t::number_integer: {
      // A sign plus 20 digits is the longest 64-bit integer, so 24 bytes always fit and to_chars
      // does not run out of room.
      char buffer[24];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>()).ptr;
      out.append(buffer, end);
      return;
    }
    case Json::value_t::number_unsigned: {
      char buffer[24];
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>()).ptr;
      out.append(buffer, end);
      return;
    }
    case Json::value_t::number_float:
      out += format_float(value.get<double>());
      return;
    case Json::value_t::string:
      append_string_repr(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        append_repr(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        // Object keys are strings, so they follow the same quote choice as string values.
        append_string_repr(out, it.key());
        out += ": ";
        append_repr(out, it.value());
      }
      out += '}';
      return;
    }
    // Binary and discarded values have no text form here and print as None.
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "None";
      return;
  }
}

}  // namespace

std::string to_text(const Json& value) {
  // A top-level string comes back raw, with no quotes and no escaping, so any caller writing it to
  // a log must escape it separately.
  if (value.is_string()) return value.get<std::string>();
  return to_repr(value);
}

std::string json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "NoneType";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "int";
    case Json::value_t::number_float:
      return "float";
    case Json::value_t::string:
      return "str";
    case Json::value_t::array:
      return "list";
    case Json::value_t::object:
      return "dict";
    // Reached by binary and discarded values.
    default:
      return "bytes";
  }
}

std::string escape_unprintable(std::string_view text) {
  std::string out;
  // The input size is a lower bound, because escaping only ever adds characters.
  out.reserve(text.size());
  append_escaped(out, text, '\0');
  return out;
}

std::string to_repr(const Json& value) {
  std::string out;
  append_repr(out, value);
  return out;
}

}  // namespace orvane_data_processing
