/*
 * Builds and describes ItemList values: it wraps a JSON list's elements as references, renders a
 * list for debug logs and picks a display label for one item.
 */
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
  // Redaction runs once over the joined text, after every item's text form has been appended.
  return redact_urls_in_text(text);
}

std::string item_label(const Json& item) {
  for (const char* key : {"_id", "filename"}) {
    if (const Json* value = find_key(item, key); value != nullptr) return to_text(*value);
  }
  return "None";
}

}  // namespace orvane_data_processing::train_export
