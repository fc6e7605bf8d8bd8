/*
 * Everything works on path text alone, with no filesystem access. The plain helpers follow POSIX
 * path rules. The guarded joins check each component with is_safe_component and join it to the
 * base with join_parts. They then test path_normalize of the result against path_normalize of the
 * base through stays_under and throw ValueError on the first failure.
 */
#include "core/paths.hpp"

#include "core/errors.hpp"
#include "core/text_form.hpp"

namespace orvane_data_processing {

namespace {

template <typename Range>
std::string join_parts(const Range& parts) {
  std::string path;
  bool first = true;
  for (const std::string_view part : parts) {
    if (first) {
      path.assign(part);
      first = false;
    } else if (!part.empty() && part.front() == '/') {
      path.assign(part);
    } else if (path.empty() || path.back() == '/') {
      path.append(part);
    } else {
      path += '/';
      path.append(part);
    }
  }
  return path;
}

// The head of a split with its trailing slashes removed, unless it is all
// slashes (the root).
std::string_view trim_head(std::string_view head) {
  if (head.find_first_not_of('/') == std::string_view::npos) return head;
  while (!head.empty() && head.back() == '/') head.remove_suffix(1);
  return head;
}

std::string python_repr(std::string_view text) {
  return to_repr(Json(std::string(text)));
}

std::string unsafe(std::string_view what) {
  return "unsafe path component: " + python_repr(what);
}

// True when the normalised `path` lies inside the normalised `base`.
bool stays_under(const std::string& path, const std::string& base) {
  // Both arguments come from path_normalize, so neither is empty. Under "." any relative path not
  // starting with ".." qualifies; under the root any absolute path does.
  if (base == ".") {
    return path.front() != '/' && path != ".." && path.rfind("../", 0) != 0;
  }
  if (base == "/" || base == "//") return path.front() == '/';
  // The "/" check keeps "/data2" from counting as inside "/data".
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

std::string checked_join(std::string_view base, const std::vector<std::string_view>& components) {
  std::vector<std::string_view> parts;
  parts.reserve(components.size() + 1);
  parts.push_back(base);
  for (const auto component : components) {
    if (!is_safe_component(component)) throw ValueError(unsafe(component));
    parts.push_back(component);
  }
  std::string joined = join_parts(parts);
  // The joined text is returned unnormalised; only the check uses the normalised forms.
  if (!stays_under(path_normalize(joined), path_normalize(base))) {
    throw ValueError("path escapes its folder: " + python_repr(joined));
  }
  return joined;
}

}  // namespace

std::string path_join(std::initializer_list<std::string_view> parts) {
  return join_parts(parts);
}

std::pair<std::string, std::string> path_split(std::string_view path) {
  // "a/b//c" gives ("a/b", "c"), "/x" gives ("/", "x"), and "x" gives ("", "x").
  const std::size_t cut = path.rfind('/') + 1;  // npos + 1 == 0
  return {std::string(trim_head(path.substr(0, cut))), std::string(path.substr(cut))};
}

// A trailing "/" gives an empty basename: "a/b/" gives "".
std::string path_basename(std::string_view path) {
  return std::string(path.substr(path.rfind('/') + 1));
}

std::string path_dirname(std::string_view path) {
  return std::string(trim_head(path.substr(0, path.rfind('/') + 1)));
}

std::pair<std::string, std::string> path_splitext(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // The dot must sit in the basename after at least one non-dot character: "a.tar.gz" gives
  // ("a.tar", ".gz"), while "..x" and "d.d/f" have no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    for (std::size_t i = name_start; i < dot; ++i) {
      if (path[i] != '.') return {std::string(path.substr(0, dot)), std::string(path.substr(dot))};
    }
  }
  return {std::string(path), std::string()};
}

std::string path_stem(std::string_view path) {
  return path_splitext(path_basename(path)).first;
}

std::string path_normalize(std::string_view path) {
  if (path.empty()) return ".";
  std::size_t leading = 0;
  while (leading < path.size() && path[leading] == '/') ++leading;
  // One or three and more leading slashes mean the root; exactly two are kept.
  const std::string prefix = leading == 0 ? "" : (leading == 2 ? "//" : "/");
  std::vector<std::string_view> parts;
  std::size_t start = leading;
  // The loop runs through start == size, so the part after the last "/" is seen. Each ".." removes
  // the previous real part, is dropped at the root, and is kept in a relative path that has no
  // part left: "a/./b/../../.." gives "..", "/../x" gives "/x", "///a//b/" gives "/a/b".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // skipped
    } else if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (prefix.empty()) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result += '/';
    result.append(parts[i]);
  }
  return result.empty() ? "." : result;
}

bool is_safe_component(std::string_view name) {
  // A backslash is an ordinary character of a file name on this system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string safe_component(std::string_view name) {
  if (!is_safe_component(name)) throw ValueError(unsafe(name));
  return std::string(name);
}

std::string safe_join(std::string_view base, std::initializer_list<std::string_view> components) {
  return checked_join(base, std::vector<std::string_view>(components));
}

std::string safe_join(std::string_view base, const std::vector<std::string>& components) {
  return checked_join(base, std::vector<std::string_view>(components.begin(), components.end()));
}

std::string safe_join_relative(std::string_view base, std::string_view relative_path) {
  if (relative_path.empty() || relative_path.front() == '/') {
    throw ValueError("unsafe relative path: " + python_repr(relative_path));
  }
  // Empty segments from "a//b" or a trailing "/" are dropped; "." and ".." segments reach
  // checked_join and are rejected there.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string_view::npos) end = relative_path.size();
    const std::string_view part = relative_path.substr(start, end - start);
    if (!part.empty()) components.push_back(part);
    start = end + 1;
  }
  return checked_join(base, components);
}

}  // namespace orvane_data_processing
