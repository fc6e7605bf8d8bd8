#pragma once
// POSIX path text rules ("/" separated, as the exported layouts use them) and
// the guards that keep names coming from outside data inside their folder.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane_data_processing {

// Joins like a POSIX path join: an absolute part restarts the path, an empty
// last part leaves a trailing "/".
std::string path_join(std::initializer_list<std::string_view> parts);
// (head, tail) split at the last "/"; head keeps no trailing "/" unless root.
std::pair<std::string, std::string> path_split(std::string_view path);
std::string path_basename(std::string_view path);
std::string path_dirname(std::string_view path);
// (root, ext): ext starts at the last "." of the basename unless the basename
// is all leading dots before it (".bashrc" has no extension).
std::pair<std::string, std::string> path_splitext(std::string_view path);
// Basename without its extension.
std::string path_stem(std::string_view path);
// Lexical normalisation: collapses "//", "." and "x/.." (like normpath).
std::string path_normalize(std::string_view path);

// True when `name` can be used as one path component: not "", ".", "..",
// and without "/" or NUL. A backslash is no separator here, so a stored name
// like C:\data\a.jpg is one component.
bool is_safe_component(std::string_view name);

// Returns `name` unchanged when it is a safe component; throws ValueError
// ("unsafe path component: '...'") otherwise.
std::string safe_component(std::string_view name);

// Joins `base` with components that each must be safe; the result is checked
// to stay under `base` lexically. Throws ValueError otherwise.
std::string safe_join(std::string_view base, std::initializer_list<std::string_view> components);
std::string safe_join(std::string_view base, const std::vector<std::string>& components);

// Joins `base` with a relative path of several components ("a/b/c.jpg"),
// each checked as above. Throws ValueError for absolute or escaping paths.
std::string safe_join_relative(std::string_view base, std::string_view relative_path);

}  // namespace orvane_data_processing
