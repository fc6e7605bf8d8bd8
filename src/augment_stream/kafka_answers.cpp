/*
 * Reads the two kinds of answer against an optional expected augmentation id. A page answer is
 * checked field by field, and a malformed shape throws. An address answer instead logs why it is
 * unusable and yields nullopt. Both use is_for, which accepts every answer when no id is expected.
 */
#include "augment_stream/kafka_answers.hpp"

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {
namespace {

// When an id is expected, "augmentation_id" must be text equal to it; a missing, null or numeric
// id is rejected.
bool is_for(const Json& value, const std::optional<std::string>& expected) {
  if (!expected || expected->empty()) return true;
  const Json* id = find_key(value, "augmentation_id");
  return id != nullptr && id->is_string() && id->get_ref<const std::string&>() == *expected;
}

}  // namespace

std::optional<PageAnswer> read_page_answer(const Json& value,
                                           const std::optional<std::string>& expected) {
  if (!value.is_object()) throw TypeError("a page answer must be a JSON object");
  if (!is_for(value, expected)) return std::nullopt;
  const Json* page = find_key(value, "page");
  const Json* items = find_key(value, "items");
  const Json* total = find_key(value, "total");
  // "total" is checked before "page", so an answer with a null page still throws if its total is
  // missing or not a whole number.
  if (total == nullptr) throw KeyError("total");
  if (!total->is_number_integer()) throw TypeError("total must be a whole number");
  if (page == nullptr || page->is_null()) return std::nullopt;
  if (!page->is_number_integer()) throw TypeError("page must be a whole number");
  if (items != nullptr && !items->is_array() && !items->is_null()) {
    throw TypeError("items must be a list");
  }
  PageAnswer answer;
  answer.page = page->get<std::int64_t>();
  answer.total_items = total->get<std::int64_t>();
  // item_count is the full list length, while copying stops at the first non-object. For [record,
  // 5, record], item_count is 3 and items holds 1, so complete() is false.
  answer.item_count = items != nullptr && items->is_array() ? items->size() : 0;
  for (std::size_t index = 0; index < answer.item_count; ++index) {
    const Json& item = (*items)[index];
    if (!item.is_object()) break;
    // Each record goes into its own shared const copy, which every draw of it can share.
    answer.items.push_back(std::make_shared<const Json>(item));
  }
  return answer;
}

std::optional<std::string> read_address_answer(const Json& value,
                                               const std::optional<std::string>& expected) {
  if (!value.is_object()) {
    log_error("Error processing upload URL response: the answer is %s, not an object",
              redact_urls_in_text(to_repr(value)));
    return std::nullopt;
  }
  if (!is_for(value, expected)) {
    const Json* id = find_key(value, "augmentation_id");
    log_debug("Skipping response for augmentation ID %s", id != nullptr ? to_text(*id) : "None");
    return std::nullopt;
  }
  const Json* path = find_key(value, "uploadPath");
  // A value is_truthy rejects counts as missing. A truthy value that is not text (a number, say)
  // gets its own warning below.
  if (path == nullptr || !platform::is_truthy(*path)) {
    log_warning("Response missing uploadPath: %s", redact_urls_in_text(to_text(value)));
    return std::nullopt;
  }
  if (!path->is_string()) {
    log_warning("Response whose uploadPath is not text: %s", redact_urls_in_text(to_text(value)));
    return std::nullopt;
  }
  return path->get<std::string>();
}

}  // namespace orvane_data_processing::augment_stream
