/*
 * Cuts dataset file paths down to their layout-relative tail: both functions normalise the path,
 * split it at "/", and rejoin from a chosen component on.
 */
#include "intake_helpers/upload/relative_paths.hpp"

#include <vector>

#include "core/paths.hpp"
#include "intake_helpers/upload/path_components.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

std::vector<std::string> normalized_components(const std::string& path) {
  // An empty path is treated as ".".
  const std::string normalized = path.empty() ? std::string(".") : odp::path_normalize(path);
  return split_components(normalized);
}

}  // namespace

std::optional<std::string> get_youtube_bb_relative_path(const std::string& abs_path) {
  const std::vector<std::string> parts = normalized_components(abs_path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "train" || parts[i] == "test" || parts[i] == "val") {
      // The parent of the first split folder is kept: "/data/ytbb/train/cls/a.jpg" gives
      // "ytbb/train/cls/a.jpg". A split as the first component starts the tail itself.
      return join_components(parts, i > 0 ? i - 1 : 0);
    }
  }
  return std::nullopt;
}

std::optional<std::string> get_davis_relative_path(const std::string& abs_path) {
  const std::vector<std::string> parts = normalized_components(abs_path);
  if (parts.size() < 4) return std::nullopt;
  // Example: "/root/Annotations/train/bear/00000.png" gives "Annotations/train/bear/00000.png".
  return join_components(parts, parts.size() - 4);
}

}  // namespace orvane_data_processing::intake_helpers
