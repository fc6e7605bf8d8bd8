/*
 * Renders the progress snapshot's pieces as text shaped like literal tuples, dicts and lists. Each
 * key and value goes through an item_text overload picked by its type, and all map forms share one
 * joiner that keeps the entries' vector order.
 */
#include "augment_stream/progress_status.hpp"

#include "core/json.hpp"
#include "core/json_writer.hpp"
#include "core/text_form.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::augment_stream {

namespace {

// Goes through the JSON value's repr, so a name comes out quoted, as 'blur'.
std::string item_text(const std::string& text) {
  return odp::to_repr(Json(text));
}
std::string item_text(std::int64_t value) {
  return std::to_string(value);
}
std::string item_text(double value) {
  return odp::format_float(value);
}
std::string item_text(const Combination& combination) {
  return text_form(combination);
}

// Writes open, then key, between and value for each entry with ", " in between, then close; no
// entries give just open and close, as {}.
template <typename Entries>
std::string joined(const Entries& entries, const char* open, const char* close,
                   const char* between) {
  std::string text = open;
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) text += ", ";
    first = false;
    text += item_text(key);
    text += between;
    text += item_text(value);
  }
  return text + close;
}

}  // namespace

std::string text_form(const Combination& combination) {
  std::string text = "(";
  for (std::size_t i = 0; i < combination.size(); ++i) {
    if (i > 0) text += ", ";
    text += item_text(combination[i]);
  }
  // A lone name keeps a trailing comma, as ('blur',), so it still reads as a tuple; zero names
  // give ().
  if (combination.size() == 1) text += ',';
  return text + ")";
}

std::string text_form(const NamedCounts& counts) {
  return joined(counts, "{", "}", ": ");
}

std::string text_form(const NamedWeights& weights) {
  return joined(weights, "{", "}", ": ");
}

std::string text_form(const CombinationCounts& counts) {
  return joined(counts, "{", "}", ": ");
}

std::string text_form(const RecentCombinations& recent) {
  std::string text = "[";
  bool first = true;
  for (const auto& [image_id, combination] : recent) {
    if (!first) text += ", ";
    first = false;
    text += "(" + item_text(image_id) + ", " + text_form(combination) + ")";
  }
  return text + "]";
}

}  // namespace orvane_data_processing::augment_stream
