#include "format_readers/common/ini_file.hpp"

#include "format_readers/common/annotation_text.hpp"

namespace orvane_data_processing::format_readers {
namespace {

constexpr std::string_view kDefaultSection = "DEFAULT";

std::string line_text(std::size_t number, std::string_view line) {
  return "line " + std::to_string(number) + ": '" + std::string(line) + "'";
}

bool starts_indented(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

}  // namespace

const std::string* IniFile::Section::find(std::string_view lower_key) const {
  for (const auto& [key, value] : entries) {
    if (key == lower_key) return &value;
  }
  return nullptr;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile file;
  Section* current = nullptr;
  std::string* last_value = nullptr;  // the value an indented line continues
  std::size_t number = 0;
  for (const std::string_view raw : split_lines(text)) {
    ++number;
    const std::string_view line = strip_whitespace(raw);
    if (line.empty()) {
      last_value = nullptr;
      continue;
    }
    // Comments are tested on the stripped line, so indented comments are skipped too. A comment
    // does not end a continued value.
    if (line.front() == '#' || line.front() == ';') continue;
    // An indented line right after a key line continues that key's value: 'Path = x' followed by '
    // y' gives 'x', a newline, then 'y'.
    if (last_value != nullptr && starts_indented(raw)) {
      *last_value += '\n';
      *last_value += line;
      continue;
    }
    // Cleared before any section or entry is added, so it only ever points at the newest entry's
    // value.
    last_value = nullptr;
    // '[]' is too short to be a header, so it falls through to key parsing and fails there.
    // Section names keep their case, unlike keys.
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      const std::string name(line.substr(1, line.size() - 2));
      if (name == kDefaultSection) {
        if (file.defaults_)
          throw IniSyntaxError("section 'DEFAULT' given twice, " + line_text(number, raw));
        current = &file.defaults_.emplace(Section{name, {}});
        continue;
      }
      if (file.find_section(name) != nullptr) {
        throw IniSyntaxError("section '" + name + "' given twice, " + line_text(number, raw));
      }
      current = &file.sections_.emplace_back(Section{name, {}});
      continue;
    }
    if (current == nullptr) {
      throw IniSyntaxError("text before the first section header, " + line_text(number, raw));
    }
    // The first '=' or ':' splits key from value, so 'a: b=c' gives the key 'a' and the value
    // 'b=c'.
    const std::size_t separator = line.find_first_of("=:");
    const std::string key = separator == std::string_view::npos
                                ? ""
                                : ascii_lower(strip_whitespace(line.substr(0, separator)));
    if (key.empty()) throw IniSyntaxError("no key with a value, " + line_text(number, raw));
    if (current->find(key) != nullptr) {
      throw IniSyntaxError("key '" + key + "' given twice in section '" + current->name + "', " +
                           line_text(number, raw));
    }
    current->entries.emplace_back(key, std::string(strip_whitespace(line.substr(separator + 1))));
    last_value = &current->entries.back().second;
  }
  return file;
}

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  for (const Section& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

bool IniFile::has_section(std::string_view section) const {
  return find_section(section) != nullptr;
}

std::optional<std::string_view> IniFile::value(std::string_view section,
                                               std::string_view key) const {
  const Section* found = find_section(section);
  // DEFAULT is kept apart from sections_, so asking for section 'DEFAULT' itself gives nullopt,
  // and has_section reports it absent. Key lookups are case-insensitive because the key is
  // lower-cased the same way the parser stores keys.
  if (found == nullptr) return std::nullopt;
  const std::string lower_key = ascii_lower(key);
  if (const std::string* value = found->find(lower_key)) return *value;
  if (defaults_) {
    if (const std::string* value = defaults_->find(lower_key)) return *value;
  }
  return std::nullopt;
}

}  // namespace orvane_data_processing::format_readers
