/*
 * Parses JSON text into the ordered record type, with a second attempt when the first parse fails.
 * In that attempt, the bare names NaN, Infinity and -Infinity outside strings are rewritten as
 * quoted marker strings that carry a random nonce. The rewritten text is parsed again, and the
 * markers are turned back into non-finite doubles. Every parser exception surfaces as a
 * ValueError. read_json_file reads a whole file into memory and hands it to the same parser. The
 * key helpers turn a missing key or a wrong kind into KeyError or TypeError.
 */
#include "core/json.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"

namespace orvane_data_processing {

namespace {

// Python's json module writes and reads the bare names NaN, Infinity and
// -Infinity; the parser underneath refuses them. When they occur outside
// strings they are swapped for marker strings and restored after parsing.
struct NonFiniteMarkers {
  std::string nan, inf, neg_inf;
};

// Returns the rewritten text, or nullopt when no bare name occurred, so the caller can report the
// first parse error. The scan tracks whether it is inside a string and copies a backslash together
// with the character after it, so an escaped quote does not end the string. Example: [NaN, "NaN"]
// becomes ["nan-<nonce>", "NaN"].
std::optional<std::string> mark_non_finite(std::string_view text, const NonFiniteMarkers& markers) {
  std::string out;
  bool in_string = false;
  bool found = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      out += c;
      continue;
    }
    const std::string_view rest = text.substr(i);
    const std::pair<std::string_view, const std::string*> names[] = {
        {"NaN", &markers.nan}, {"Infinity", &markers.inf}, {"-Infinity", &markers.neg_inf}};
    bool replaced = false;
    for (const auto& [name, marker] : names) {
      if (rest.substr(0, name.size()) == name) {
        out += '"';
        out += *marker;
        out += '"';
        // Skips the rest of the name; the loop's own increment moves past its last character.
        i += name.size() - 1;
        replaced = found = true;
        break;
      }
    }
    if (!replaced) out += c;
  }
  if (!found) return std::nullopt;
  return out;
}

// Descends through arrays and objects. Iterating an object yields its values, so only string
// values equal to a marker are replaced and keys stay as they are.
void restore_non_finite(Json& value, const NonFiniteMarkers& markers) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == markers.nan) {
      value = std::numeric_limits<double>::quiet_NaN();
    } else if (text == markers.inf) {
      value = std::numeric_limits<double>::infinity();
    } else if (text == markers.neg_inf) {
      value = -std::numeric_limits<double>::infinity();
    }
  } else if (value.is_structured()) {
    for (auto& item : value) restore_non_finite(item, markers);
  }
}

}  // namespace

Json parse_json(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // A fresh nonce per call makes it unlikely that a marker equals a string already in the
    // document.
    const std::string nonce = random_hex(16);
    const NonFiniteMarkers markers{"nan-" + nonce, "inf-" + nonce, "-inf-" + nonce};
    const auto marked = mark_non_finite(text, markers);
    // Both failure paths report the first parse's message, so the error points at the text the
    // caller gave, not the rewritten one.
    if (!marked) throw ValueError(error.what());
    Json value;
    try {
      value = Json::parse(*marked);
    } catch (const Json::exception&) {
      throw ValueError(error.what());
    }
    restore_non_finite(value, markers);
    return value;
  } catch (const Json::exception& error) {
    // Not only syntax: a number beyond a double (1e400) or a depth the
    // library refuses are errors of the input as well.
    throw ValueError(error.what());
  }
}

Json read_json_file(const std::string& path) {
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // The unique_ptr closes the file on every exit, including the throws below.
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (errno == ENOENT) throw FileNotFoundError(path);
    throw IoError("could not open " + path + ": " + std::strerror(errno));
  }
  std::string text;
  char buffer[65536];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, read);
  if (std::ferror(file.get())) throw IoError("could not read " + path);
  return parse_json(text);
}

const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const Json& require_key(const Json& object, std::string_view key) {
  const Json* value = find_key(object, key);
  if (value == nullptr) throw KeyError(key);
  return *value;
}

const std::string& require_text(const Json& value, std::string_view what) {
  require_type(value.is_string(), what, "a str");
  return value.get_ref<const std::string&>();
}

}  // namespace orvane_data_processing
