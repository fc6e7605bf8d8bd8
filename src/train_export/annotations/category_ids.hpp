#pragma once
// Category name to class id, in the order the categories were entered, with a
// hash index beside it so look-ups stay cheap on large exports.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace orvane_data_processing::train_export {

class CategoryIds {
 public:
  using Entry = std::pair<std::string, std::int64_t>;

  // Enters `name` with `id` unless it is already there; returns whether it was new.
  bool insert(const std::string& name, std::int64_t id);
  std::optional<std::int64_t> find(const std::string& name) const;
  // The id of a category value from an item: only texts have one.
  std::optional<std::int64_t> find(const Json& category) const;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }

  // {'name': id, ...} as a JSON object, for log lines.
  Json to_json() const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::int64_t> index_;
};

}  // namespace orvane_data_processing::train_export
