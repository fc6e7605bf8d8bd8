/*
 * Renders stage descriptions as log text: one stage as its name with thread count and flags in
 * parentheses, a list as numbered lines.
 */
#include "platform/pipeline.hpp"

#include <fmt/format.h>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::platform {

std::string StageDescription::to_string() const {
  // Only exactly one thread drops the plural: 1 gives "1 thread", 15 gives "15 threads".
  std::string text = fmt::format("{} ({} thread{}", name, num_threads, num_threads == 1 ? "" : "s");
  if (loop_form) text += ", loop";
  if (is_last_stage) text += ", last stage";
  text += ")";
  return text;
}

std::ostream& operator<<(std::ostream& out, const StageDescription& stage) {
  return out << stage.to_string();
}

std::string format_stages(const std::vector<StageDescription>& stages, int first_number) {
  std::string text;
  for (std::size_t index = 0; index < stages.size(); ++index) {
    // The separator goes before every line but the first, so the text has no trailing newline and
    // an empty list gives "".
    if (index > 0) text += "\n";
    // With first_number 0 and two stages, the lines read "Stage 0" and "Stage 1".
    text += fmt::format("  Stage {}: {}", first_number + static_cast<int>(index),
                        stages[index].to_string());
  }
  return text;
}

}  // namespace orvane_data_processing::platform
