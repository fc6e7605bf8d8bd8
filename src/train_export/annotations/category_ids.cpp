/*
 * insert keeps entries_ and index_ in step: the vector grows only when the map accepts a new name.
 * Each name therefore appears once in both, with its first id, and to_json follows entry order.
 */
#include "train_export/annotations/category_ids.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

bool CategoryIds::insert(const std::string& name, std::int64_t id) {
  // A repeated name is rejected and keeps the id it was first entered with.
  if (!index_.emplace(name, id).second) return false;
  entries_.emplace_back(name, id);
  return true;
}

std::optional<std::int64_t> CategoryIds::find(const std::string& name) const {
  const auto found = index_.find(name);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::int64_t> CategoryIds::find(const Json& category) const {
  // Numbers, null and other non-texts never match, even when their text form equals a name.
  if (!category.is_string()) return std::nullopt;
  return find(category.get_ref<const std::string&>());
}

Json CategoryIds::to_json() const {
  Json object = Json::object();
  for (const auto& [name, id] : entries_) object[name] = id;
  return object;
}

}  // namespace orvane_data_processing::train_export
