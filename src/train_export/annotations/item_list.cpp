#include "train_export/annotations/item_list.hpp"

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {

ItemList items_of(const Json& items, const std::string& what) {
  require_type(items.is_array(), what, "a list");
  ItemList refs;
  refs.reserve(items.size());
  for (const Json& item : items) refs.emplace_back(item);
  return refs;
}

std::string items_debug_text(const ItemList& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    text += to_repr(items[i].get());
  }
  text += "]";
  return redact_urls_in_text(text);
}

std::string item_label(const Json& item) {
  for (const char* key : {"_id", "filename"}) {
    if (const Json* value = find_key(item, key); value != nullptr) return to_text(*value);
  }
  return "None";
}

}  // namespace orvane_data_processing::train_export

namespace orvane_data_processing::train_export {

const Json& image_annotations_in_place(const Json& dataset_item,
                                       const std::string& dataset_version) {
  static const Json empty = Json::array();
  require_type(dataset_item.is_object(), "dataset_item", "a mapping");
  const Json* entries = find_key(dataset_item, "versionInfo");
  if (entries == nullptr) throw KeyError("versionInfo");
  require_type(entries->is_array(), "versionInfo", "a list");
  for (const Json& entry : *entries) {
    require_type(entry.is_object(), "versionInfo entry", "a mapping");
    const Json* version = find_key(entry, "version");
    if (version == nullptr) throw KeyError("version");
    if (!version->is_string() || version->get_ref<const std::string&>() != dataset_version)
      continue;
    const Json* annotations = find_key(entry, "annotation");
    if (annotations == nullptr) return empty;
    if (!annotations->is_null()) require_type(annotations->is_array(), "annotation", "a list");
    return *annotations;
  }
  return empty;
}

}  // namespace orvane_data_processing::train_export
