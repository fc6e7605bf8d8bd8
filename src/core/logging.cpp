/*
 * Two helpers share this file: URL redaction, which strips the query, fragment and user:password
 * from a URL alone or inside free text, and the printf-style formatter behind format_log_message.
 * The formatter walks the format once, parses each "%" conversion with read_conversion and takes
 * the next LogArg. It renders the argument as text (as_text, then pad) for "s" and "r", and
 * through fmt::sprintf (numeric) for every other type. A parse failure, a missing argument or an
 * error thrown while rendering gives the untouched format text instead of an exception.
 */
#include "core/logging.hpp"

#include <cctype>
#include <optional>

#include "core/errors.hpp"
#include "core/json_writer.hpp"

namespace orvane_data_processing {

namespace {

// Precondition: pos <= text.size() and `prefix` is lowercase; only the text side is folded.
bool starts_with_ignoring_case(std::string_view text, std::size_t pos, std::string_view prefix) {
  if (text.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != prefix[i]) return false;
  }
  return true;
}

// A URL embedded in text runs up to the first blank or quote character.
bool ends_url(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'';
}

}  // namespace

std::string redact_url(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t query = url.find_first_of("?#");
  if (scheme_end == std::string_view::npos ||
      (query != std::string_view::npos && query < scheme_end)) {
    return std::string(url.substr(0, query));
  }
  const std::size_t authority_start = scheme_end + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_start);
  if (authority_end == std::string_view::npos) authority_end = url.size();
  std::string_view authority = url.substr(authority_start, authority_end - authority_start);
  // The last "@" is used, so a password that itself contains "@" is dropped entirely.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string out(url.substr(0, authority_start));
  out.append(authority);
  const std::string_view rest = url.substr(authority_end);
  out.append(rest.substr(0, rest.find_first_of("?#")));
  return out;
}

std::string redact_urls_in_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (starts_with_ignoring_case(text, pos, "http://") ||
        starts_with_ignoring_case(text, pos, "https://")) {
      std::size_t end = pos;
      while (end < text.size() && !ends_url(text[end])) ++end;
      out += redact_url(text.substr(pos, end - pos));
      pos = end;
    } else {
      out += text[pos++];
    }
  }
  return out;
}

namespace detail {

namespace {

struct Conversion {
  std::string flags;
  std::string width;
  std::optional<std::size_t> precision;
  char type = 0;
};

std::string as_text(const LogArg& arg) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<T, bool>) {
          return value ? "True" : "False";
        } else if constexpr (std::is_same_v<T, double>) {
          return format_float(value);
        } else {
          return std::to_string(value);
        }
      },
      arg);
}

std::string pad(std::string text, const Conversion& spec) {
  // Precision truncates the text first ("%.3s" of "abcdef" is "abc"), then width pads with spaces,
  // on the right only with the "-" flag; other flags do nothing here. A width too large for stoul
  // throws, and format_printf turns that into the bare format.
  if (spec.precision && text.size() > *spec.precision) text.resize(*spec.precision);
  const std::size_t width = spec.width.empty() ? 0 : std::stoul(spec.width);
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return spec.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

std::string numeric(const LogArg& arg, const Conversion& spec) {
  // Length modifiers were skipped while reading, so the pattern is rebuilt from flags, width,
  // precision and type alone. A double under an integer type is truncated to int64, an integer
  // under a float type becomes a double, and bool prints as 1 or 0: "%5.2f" of 3 gives " 3.00".
  std::string pattern = "%" + spec.flags + spec.width;
  if (spec.precision) pattern += "." + std::to_string(*spec.precision);
  pattern += spec.type;
  const bool integer_type = std::string_view("diuxXoc").find(spec.type) != std::string_view::npos;
  return std::visit(
      [&](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          throw ValueError("a number is required");
        } else if constexpr (std::is_same_v<T, double>) {
          if (integer_type) return fmt::sprintf(pattern, static_cast<std::int64_t>(value));
          return fmt::sprintf(pattern, value);
        } else {
          const auto whole =
              static_cast<std::conditional_t<std::is_same_v<T, bool>, int, T>>(value);
          if (integer_type) return fmt::sprintf(pattern, whole);
          return fmt::sprintf(pattern, static_cast<double>(whole));
        }
      },
      arg);
}

// Reads one conversion after a "%"; nullopt when the text is not one.
std::optional<Conversion> read_conversion(std::string_view format, std::size_t& pos) {
  // Parts are read in printf order: flags, digit width, "." with optional digits (a bare "." means
  // precision 0), length modifiers, then the type. A "*" width or an unknown type ends as nullopt.
  Conversion spec;
  while (pos < format.size() &&
         std::string_view("-+ #0").find(format[pos]) != std::string_view::npos)
    spec.flags += format[pos++];
  while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos])))
    spec.width += format[pos++];
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    std::size_t precision = 0;
    while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos])))
      precision = precision * 10 + static_cast<std::size_t>(format[pos++] - '0');
    spec.precision = precision;
  }
  while (pos < format.size() &&
         std::string_view("hlLqjzt").find(format[pos]) != std::string_view::npos)
    ++pos;
  if (pos >= format.size()) return std::nullopt;
  spec.type = format[pos++];
  if (std::string_view("sridiuxXoceEfFgG").find(spec.type) == std::string_view::npos)
    return std::nullopt;
  return spec;
}

}  // namespace

std::string format_printf(std::string_view format, std::span<const LogArg> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  std::size_t next_arg = 0;
  try {
    for (std::size_t pos = 0; pos < format.size();) {
      const char c = format[pos++];
      if (c != '%') {
        out += c;
        continue;
      }
      // "%%" consumes no argument.
      if (pos < format.size() && format[pos] == '%') {
        out += '%';
        ++pos;
        continue;
      }
      const auto spec = read_conversion(format, pos);
      // Running out of arguments or meeting an unreadable conversion discards everything built so
      // far; arguments left over at the end are ignored.
      if (!spec || next_arg >= args.size()) return std::string(format);
      const LogArg& arg = args[next_arg++];
      if (spec->type == 's' || spec->type == 'r') {
        out += pad(as_text(arg), *spec);
      } else {
        out += numeric(arg, *spec);
      }
    }
  } catch (const std::exception&) {
    return std::string(format);
  }
  return out;
}

}  // namespace detail

}  // namespace orvane_data_processing
