/*
 * Turns a UTF-8 text into a YAML scalar in one of three forms. yaml_scalar decodes the bytes into
 * code points, and analyse scans them for indicators, edge whitespace, line breaks and characters
 * outside printable ASCII to decide which forms are allowed. The plain form is also refused when
 * resolves_to_other_type matches the text. Single quoting works on the original bytes, while
 * double quoting works on the decoded code points, so every other character becomes an escape.
 */
#include "train_export/annotations/yaml_scalar.hpp"

#include <fmt/format.h>

#include <regex>
#include <vector>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Invalid UTF-8 bytes are kept as code points 0xDC80..0xDCFF, which are
// escaped like any other unprintable character.
std::vector<char32_t> decode_utf8(std::string_view text) {
  // Lead bytes 0xC0, 0xC1 and above 0xF4 start no sequence. Overlong forms fail the `min` test. On
  // failure only the lead byte is consumed. For example "\xC3\xA9" gives (0x03<<6)|0x29 = 0xE9,
  // while a lone trailing "\xC3" gives 0xDCC3 and decoding resumes at the next byte.
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2, code = lead & 0x1fu, min = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3, code = lead & 0x0fu, min = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4, code = lead & 0x07u, min = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xc0u) == 0x80u;
      code = (code << 6) | (next & 0x3fu);
    }
    if (valid && length > 1 && (code < min || code > 0x10ffff)) valid = false;
    if (!valid) {
      out.push_back(0xdc00u + lead);
      ++i;
      continue;
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

bool is_break(char32_t ch) {
  return ch == U'\n' || ch == 0x85 || ch == 0x2028 || ch == 0x2029;
}
bool is_blank_or_break(char32_t ch) {
  return ch == 0 || ch == U' ' || ch == U'\t' || ch == U'\r' || is_break(ch);
}
bool is_printable_ascii(char32_t ch) {
  return ch >= 0x20 && ch <= 0x7e;
}
bool one_of(char32_t ch, std::u32string_view set) {
  return set.find(ch) != std::u32string_view::npos;
}

// Texts that a YAML reader would resolve to another type when written plain.
bool resolves_to_other_type(std::string_view text) {
  // Built once and reused. Matching covers the whole text, so "yes" matches but "yes!" does not.
  // Examples that match include "0x1F", "1:30", ".inf" and "~". Empty text also counts, since an
  // empty plain scalar would read back as null.
  static const std::regex kOtherTypes(
      "^(?:"
      "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?"
      "|\\.[0-9_]+(?:[eE][-+][0-9]+)?"
      "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)"
      "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+"
      "|<<|~|null|Null|NULL|="
      "|[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"
      "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?(?:[Tt]|[ \\t]+)[0-9][0-9]?:[0-9][0-9]:"
      "[0-9][0-9](?:\\.[0-9]*)?(?:[ \\t]*(?:Z|[-+][0-9][0-9]?(?::[0-9][0-9])?))?"
      ")$");
  return text.empty() || std::regex_match(text.begin(), text.end(), kOtherTypes);
}

struct Analysis {
  bool allow_plain = true;
  bool allow_single_quoted = true;
};

// Empty input allows every form. The empty text is then refused plain by resolves_to_other_type
// and comes out as ''.
Analysis analyse(const std::vector<char32_t>& chars) {
  Analysis result;
  if (chars.empty()) return result;
  bool block_indicators = false;
  bool line_breaks = false;
  bool special_characters = false;
  bool leading_space = false, leading_break = false, trailing_space = false;
  bool trailing_break = false, break_space = false, space_break = false;
  const auto starts_with = [&](std::u32string_view prefix) {
    return chars.size() >= prefix.size() &&
           std::u32string_view(chars.data(), prefix.size()) == prefix;
  };
  if (starts_with(U"---") || starts_with(U"...")) block_indicators = true;

  // The text's start counts as preceded by whitespace, and its end as followed by it. Inside the
  // loop `followed_by_whitespace` is refreshed two places ahead, because it is read on the next
  // pass for the character after that one. So "a: b" and "a #b" mark indicators, but "a:b" stays
  // plain.
  bool preceded_by_whitespace = true;
  bool followed_by_whitespace = chars.size() == 1 || is_blank_or_break(chars[1]);
  bool previous_space = false, previous_break = false;
  for (std::size_t index = 0; index < chars.size(); ++index) {
    const char32_t ch = chars[index];
    if (index == 0) {
      if (one_of(ch, U"#,[]{}&*!|>'\"%@`")) block_indicators = true;
      if (one_of(ch, U"?:") && followed_by_whitespace) block_indicators = true;
      if (ch == U'-' && followed_by_whitespace) block_indicators = true;
    } else {
      if (ch == U':' && followed_by_whitespace) block_indicators = true;
      if (ch == U'#' && preceded_by_whitespace) block_indicators = true;
    }
    if (is_break(ch)) line_breaks = true;
    // A tab, carriage return or any non-ASCII character sets this, which forces double quotes. For
    // example "café" becomes "caf\xE9".
    if (!(ch == U'\n' || is_printable_ascii(ch))) special_characters = true;
    if (ch == U' ') {
      if (index == 0) leading_space = true;
      if (index == chars.size() - 1) trailing_space = true;
      if (previous_break) break_space = true;
      previous_space = true, previous_break = false;
    } else if (is_break(ch)) {
      if (index == 0) leading_break = true;
      if (index == chars.size() - 1) trailing_break = true;
      if (previous_space) space_break = true;
      previous_space = false, previous_break = true;
    } else {
      previous_space = false, previous_break = false;
    }
    preceded_by_whitespace = is_blank_or_break(ch);
    followed_by_whitespace = index + 2 >= chars.size() || is_blank_or_break(chars[index + 2]);
  }
  // These cases only rule out plain. " a" and "- x" become ' a' and '- x'.
  if (leading_space || leading_break || trailing_space || trailing_break || line_breaks ||
      block_indicators) {
    result.allow_plain = false;
  }
  // Line breaks go double-quoted: the single-quoted form would need folding.
  if (break_space || space_break || special_characters || line_breaks) {
    result.allow_plain = false;
    result.allow_single_quoted = false;
  }
  return result;
}

// Doubles each apostrophe byte, so "'a" becomes '''a'. This is reached only when no special
// characters were seen, so the bytes are printable ASCII or "\n", and a "\n" already forces double
// quotes.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char ch : text) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  out += '\'';
  return out;
}

std::string double_quoted(const std::vector<char32_t>& chars) {
  std::string out = "\"";
  for (const char32_t ch : chars) {
    switch (ch) {
      case 0x00:
        out += "\\0";
        continue;
      case 0x07:
        out += "\\a";
        continue;
      case 0x08:
        out += "\\b";
        continue;
      case 0x09:
        out += "\\t";
        continue;
      case 0x0a:
        out += "\\n";
        continue;
      case 0x0b:
        out += "\\v";
        continue;
      case 0x0c:
        out += "\\f";
        continue;
      case 0x0d:
        out += "\\r";
        continue;
      case 0x1b:
        out += "\\e";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case 0x85:
        out += "\\N";
        continue;
      case 0xa0:
        out += "\\_";
        continue;
      case 0x2028:
        out += "\\L";
        continue;
      case 0x2029:
        out += "\\P";
        continue;
      default:
        break;
    }
    if (is_printable_ascii(ch)) {
      out += static_cast<char>(ch);
    } else if (ch <= 0xff) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned>(ch));
    } else if (ch <= 0xffff) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(ch));
    } else {
      out += fmt::format("\\U{:08X}", static_cast<unsigned>(ch));
    }
  }
  out += '"';
  return out;
}

}  // namespace

// Plain needs both the analysis and a text that reads back as text. Otherwise single quotes are
// used where allowed, and double quotes as the fallback.
std::string yaml_scalar(std::string_view text) {
  const std::vector<char32_t> chars = decode_utf8(text);
  const Analysis analysis = analyse(chars);
  if (analysis.allow_plain && !resolves_to_other_type(text)) return std::string(text);
  if (analysis.allow_single_quoted) return single_quoted(text);
  return double_quoted(chars);
}

}  // namespace orvane_data_processing::train_export
