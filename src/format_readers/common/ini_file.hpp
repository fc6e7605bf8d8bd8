#pragma once
// A small INI reader for sequence-information files and the like:
//   [Section]            section names match exactly, letter case included
//   key = value          or "key: value"; keys match in any letter case;
//                        values are trimmed; an indented line continues the
//                        value above it (joined with "\n")
//   # or ; comment       whole-line comments; blank lines are ignored
//   [DEFAULT]            its keys answer for every section that lacks them
// Text before the first section, a section or a key given twice, and a line
// that is none of the above are syntax errors. Values are taken as written:
// no inline comments, no substitution.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.hpp"

namespace orvane_data_processing::format_readers {

// A file that is not well-formed INI text; what() names the line.
class IniSyntaxError : public ValueError {
 public:
  using ValueError::ValueError;
};

class IniFile {
 public:
  // Parses INI text (universal newlines). Throws IniSyntaxError.
  static IniFile parse(std::string_view text);

  bool has_section(std::string_view section) const;
  // The value of `key` (any letter case) in `section`, or in DEFAULT when the
  // section lacks it; nullopt when the section or the key is missing.
  std::optional<std::string_view> value(std::string_view section, std::string_view key) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // lower-case key, value
    const std::string* find(std::string_view lower_key) const;
  };
  const Section* find_section(std::string_view name) const;

  std::vector<Section> sections_;
  std::optional<Section> defaults_;
};

}  // namespace orvane_data_processing::format_readers
