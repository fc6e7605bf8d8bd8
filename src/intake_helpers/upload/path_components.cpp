/*
 * Textual path helpers: split_components and join_components convert between a "/"-separated path
 * and its components, absolute_form anchors a path at the working folder, and relative_path
 * compares two absolute forms component by component. Apart from reading the current folder,
 * nothing touches the file system.
 */
#include "intake_helpers/upload/path_components.hpp"

#include <filesystem>

#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {

std::string absolute_form(const std::string& path) {
  // Only a leading "/" marks a path as absolute.
  if (!path.empty() && path.front() == '/') return odp::path_normalize(path);
  return odp::path_normalize(odp::path_join({std::filesystem::current_path().string(), path}));
}

std::string relative_path(const std::string& path, const std::string& base) {
  const std::vector<std::string> target = split_components(absolute_form(path));
  const std::vector<std::string> start = split_components(absolute_form(base));
  std::size_t common = 0;
  // Example: path "/a/b/c" and base "/a/x" share two components ("" and "a"), giving one ".." and
  // then "b", "c": "../b/c".
  while (common < target.size() && common < start.size() && target[common] == start[common]) {
    ++common;
  }
  std::vector<std::string> parts;
  for (std::size_t i = common; i < start.size(); ++i) {
    // Empty components, such as the one a trailing slash leaves, add no step.
    if (!start[i].empty()) parts.emplace_back("..");
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    if (!target[i].empty()) parts.push_back(target[i]);
  }
  if (parts.empty()) return ".";
  return join_components(parts);
}

std::vector<std::string> split_components(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      // "a/b/" gives ["a", "b", ""], and "" gives [""].
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string join_components(const std::vector<std::string>& components, std::size_t first) {
  std::string joined;
  for (std::size_t i = first; i < components.size(); ++i) {
    // No separator follows an empty component, so ["", "a", "b"] joins to "a/b".
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += components[i];
  }
  return joined;
}

}  // namespace orvane_data_processing::intake_helpers
