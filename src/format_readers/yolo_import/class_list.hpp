#pragma once
// The YOLO class list: the `names` of a YAML file, either a list (class id n
// is entry n) or a map from integer class id to name. A name is the scalar
// text as written (an unquoted 1 or yes stays the text "1" or "yes"); a name
// that is a list or a map fails the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane_data_processing::yolo_import {

class ClassNames {
 public:
  ClassNames() = default;
  static ClassNames from_list(std::vector<std::string> names);
  static ClassNames from_map(std::vector<std::pair<std::int64_t, std::string>> names);

  // The names in file order (of a map, in the order of its keys).
  const std::vector<std::string>& names() const noexcept { return names_; }
  std::size_t size() const noexcept { return names_.size(); }

  // The category of a label line's class id: the name of an id below the
  // number of names, else the id in decimal. KeyError for an id below that
  // number that a map does not hold; ValueError for a negative id.
  std::string category(std::int64_t class_id) const;

 private:
  std::vector<std::string> names_;
  // Map form only: class id to the index of its name.
  std::optional<std::unordered_map<std::int64_t, std::size_t>> index_by_id_;
};

// Reads the class list from YAML text (byte-order mark already skipped); an
// absent `names` gives no names. ValueError for: text that is no YAML, an
// empty document, several documents, a top level that is no map, `names`
// that is neither a list nor a map, a name that is a list or a map, a map
// key that is no integer, and nesting deeper than 64 levels (refused while
// parsing, before the parser's own recursion could exhaust the stack).
ClassNames read_class_list(std::string_view yaml_text);

// Whether a class name holds a hyphen, a colon or a decimal digit of any
// script (such names are often a formatting slip, and are warned about).
bool looks_misformatted(std::string_view name);

}  // namespace orvane_data_processing::yolo_import
