/*
 * Serialises Json values with one recursive Writer that appends to a string the caller owns. write
 * dispatches on the value's type. Strings go through an escaper that copies runs of plain bytes at
 * once. Floats go through append_finite_float, which reshapes scientific to_chars output into
 * fixed or exponent form. When a FILE is given, the buffer is handed to it after an array item or
 * object member once it holds 1 MiB, so write_json_file streams large documents. On any failure,
 * write_json_file removes the partly written file. format_float shares the float formatting but
 * spells non-finite values nan and inf.
 */
#include "core/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/errors.hpp"
#include "core/utf8.hpp"

namespace orvane_data_processing {

namespace {

using core_detail::decode_utf8;

constexpr char kHex[] = "0123456789abcdef";

// Appends the shortest round-trip text of a finite double in the familiar
// form: fixed notation for decimal exponents in [-4, 16) with at least one
// fractional digit, otherwise d.ddde+XX.
void append_finite_float(std::string& out, double value) {
  // Scientific to_chars without a precision yields the shortest digits that read back to the same
  // double; 40 bytes exceed its longest output.
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const char* p = buffer;
  const char* const end = result.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  // Keeps the significant digits without the point, at most 17 for a double.
  char digits[24];
  std::size_t count = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[count++] = *p;
    ++p;
  }
  int exponent = 0;
  // Skips a '+' after 'e' because from_chars does not accept one; a '-' is parsed as part of the
  // number. Example: "2.997e+01" gives digits 2997 and exponent 1.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

  // Example: digits 2997 with exponent 1 give whole = 2 and "29.97". Digits 3 with exponent 1 give
  // "3", one padding "0" and ".0", i.e. "30.0".
  if (exponent >= -4 && exponent < 16) {
    if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (count <= whole) {
        out.append(digits, count);
        out.append(whole - count, '0');
        out += ".0";
      } else {
        out.append(digits, whole);
        out += '.';
        out.append(digits + whole, count - whole);
      }
    } else {
      // Example: 1.5e-4 gives "0.", three zeros (-(-4) - 1), then "15", i.e. "0.00015".
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits, count);
    }
    return;
  }
  // Outside [-4, 16) the exponent form is used, padded to two exponent digits: 1e-5 becomes
  // "1e-05" and 1.5e16 becomes "1.5e+16".
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits + 1, count - 1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  char exp_digits[8];
  const auto exp_end = std::to_chars(exp_digits, exp_digits + sizeof exp_digits, magnitude).ptr;
  out.append(exp_digits, exp_end);
}

// Writes exactly four lowercase hex digits, so `code` must fit in 16 bits. Callers pass single
// bytes, code points below 0x10000 or surrogate halves.
void append_unicode_escape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xfu];
  out += kHex[(code >> 8) & 0xfu];
  out += kHex[(code >> 4) & 0xfu];
  out += kHex[code & 0xfu];
}

// Bytes that are written as they are in the ASCII-escaped form.
constexpr std::array<bool, 256> make_plain_table() {
  std::array<bool, 256> table{};
  // Printable ASCII except quote and backslash; control bytes, DEL and every byte from 0x80 up
  // take the slower path in append_string.
  for (int c = 0x20; c < 0x7f; ++c) table[c] = c != '"' && c != '\\';
  return table;
}
constexpr auto kPlain = make_plain_table();

class Writer {
 public:
  // With a `file`, the text is handed to it in blocks as it grows, so a large
  // document never sits in memory whole.
  Writer(std::string& out, const JsonWriteOptions& options, std::FILE* file = nullptr)
      : out_(out), file_(file), indent_(options.indent), ensure_ascii_(options.ensure_ascii) {
    // A negative indent is treated as zero: newlines without leading spaces.
    if (indent_ && *indent_ < 0) indent_ = 0;
  }

  void write(const Json& value, int depth) {
    switch (value.type()) {
      case Json::value_t::null:
        out_ += "null";
        return;
      case Json::value_t::boolean:
        out_ += value.get_ref<const Json::boolean_t&>() ? "true" : "false";
        return;
      case Json::value_t::number_integer:
        append_integer(value.get_ref<const Json::number_integer_t&>());
        return;
      case Json::value_t::number_unsigned:
        append_integer(value.get_ref<const Json::number_unsigned_t&>());
        return;
      case Json::value_t::number_float:
        append_json_float(value.get_ref<const Json::number_float_t&>());
        return;
      case Json::value_t::string:
        append_string(value.get_ref<const Json::string_t&>());
        return;
      case Json::value_t::array:
        write_array(value, depth);
        return;
      case Json::value_t::object:
        write_object(value, depth);
        return;
      // Binary and discarded values have no JSON text, so they fall through to the TypeError.
      case Json::value_t::binary:
      case Json::value_t::discarded:
        break;
    }
    throw TypeError("Object of type " + std::string(value.type_name()) +
                    " is not JSON serializable");
  }

  // Hands the buffered text to the file; false when the file refused it.
  bool flush() {
    if (file_ != nullptr && !out_.empty()) {
      if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) return false;
      out_.clear();
    }
    return true;
  }

 private:
  static constexpr std::size_t kFlushBytes = 1u << 20;

  // Checked only between array items and object members, so a single long string is appended whole
  // before any flush. Without a file this does nothing and all text stays in out_.
  void flush_when_full() {
    if (file_ != nullptr && out_.size() >= kFlushBytes && !flush()) {
      throw IoError("could not write JSON text");
    }
  }

  template <typename Integer>
  void append_integer(Integer number) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out_.append(buffer, end);
  }

  // The bare names match what parse_json accepts back, so such values survive a round trip.
  void append_json_float(double number) {
    if (std::isnan(number)) {
      out_ += "NaN";
    } else if (std::isinf(number)) {
      out_ += number < 0 ? "-Infinity" : "Infinity";
    } else {
      append_finite_float(out_, number);
    }
  }

  void append_string(const std::string& text) {
    out_ += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
      const auto* run = p;
      while (p != end && kPlain[*p]) ++p;
      if (p != run)
        out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      if (p == end) break;
      const unsigned char c = *p;
      switch (c) {
        case '"':
          out_ += "\\\"";
          ++p;
          continue;
        case '\\':
          out_ += "\\\\";
          ++p;
          continue;
        case '\n':
          out_ += "\\n";
          ++p;
          continue;
        case '\r':
          out_ += "\\r";
          ++p;
          continue;
        case '\t':
          out_ += "\\t";
          ++p;
          continue;
        case '\b':
          out_ += "\\b";
          ++p;
          continue;
        case '\f':
          out_ += "\\f";
          ++p;
          continue;
        default:
          break;
      }
      if (c < 0x20) {
        append_unicode_escape(out_, c);
        ++p;
        continue;
      }
      // DEL is plain ASCII, so it is escaped only when ensure_ascii is set.
      if (c == 0x7f) {
        if (ensure_ascii_) {
          append_unicode_escape(out_, c);
        } else {
          out_ += static_cast<char>(c);
        }
        ++p;
        continue;
      }
      unsigned code = 0;
      const std::size_t length = decode_utf8(p, end, code);
      // A zero length is treated as invalid input at p: one byte is replaced, and the scan resumes
      // at the next byte.
      if (length == 0) {
        // Bytes that are not UTF-8 cannot be written as JSON text; they
        // become the replacement character instead of corrupting the output.
        if (ensure_ascii_) {
          append_unicode_escape(out_, 0xfffd);
        } else {
          out_ += "\xef\xbf\xbd";
        }
        ++p;
        continue;
      }
      if (!ensure_ascii_) {
        out_.append(reinterpret_cast<const char*>(p), length);
      } else if (code >= 0x10000) {
        const unsigned v = code - 0x10000;
        append_unicode_escape(out_, 0xd800 | (v >> 10));
        append_unicode_escape(out_, 0xdc00 | (v & 0x3ffu));
      } else {
        append_unicode_escape(out_, code);
      }
      p += length;
    }
    out_ += '"';
  }

  // Called only when indent_ is set, so the dereference holds.
  void newline(int depth) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(*indent_) * static_cast<std::size_t>(depth), ' ');
  }

  void write_array(const Json& value, int depth) {
    if (value.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const auto& item : value) {
      // Indented output puts a bare comma because a newline follows; compact output uses ", ".
      if (!first) out_ += indent_ ? "," : ", ";
      first = false;
      if (indent_) newline(depth + 1);
      write(item, depth + 1);
      flush_when_full();
    }
    if (indent_) newline(depth);
    out_ += ']';
  }

  void write_object(const Json& value, int depth) {
    if (value.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out_ += indent_ ? "," : ", ";
      first = false;
      if (indent_) newline(depth + 1);
      append_string(it.key());
      // Keys are followed by ": " in both layouts.
      out_ += ": ";
      write(it.value(), depth + 1);
      flush_when_full();
    }
    if (indent_) newline(depth);
    out_ += '}';
  }

  std::string& out_;
  std::FILE* file_;
  std::optional<int> indent_;
  bool ensure_ascii_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string dump_json(const Json& value, const JsonWriteOptions& options) {
  std::string out;
  dump_json_to(out, value, options);
  return out;
}

void dump_json_to(std::string& out, const Json& value, const JsonWriteOptions& options) {
  // No file is given, so nothing is flushed and the whole text is appended to out.
  Writer(out, options).write(value, 0);
}

void write_json_file(const std::string& path, const Json& value, const JsonWriteOptions& options) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw IoError("could not open " + path + " for writing");
  std::string buffer;
  buffer.reserve(2u << 20);
  bool written = false;
  try {
    Writer writer(buffer, options, file.get());
    writer.write(value, 0);
    // The last flush writes what stayed below the 1 MiB threshold; its result counts toward
    // success together with fclose.
    written = writer.flush();
  } catch (const IoError&) {
    written = false;
  } catch (...) {
    file.reset();
    std::remove(path.c_str());  // no half-written document is left behind
    throw;
  }
  // release() keeps the unique_ptr from closing the file a second time. fclose writes out stdio's
  // buffer and can fail, so its result counts like a write.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    throw IoError("could not write " + path);
  }
}

std::string format_float(double value) {
  // Lowercase nan and inf, unlike the NaN and Infinity the JSON writer emits.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  append_finite_float(out, value);
  return out;
}

}  // namespace orvane_data_processing
