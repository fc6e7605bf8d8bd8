#include "intake_helpers/sizes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "intake_helpers/constants.hpp"
#include "intake_helpers/folder_walk.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

// The size of a regular file that is not a symbolic link, else 0.
std::int64_t regular_file_size(const struct stat& link_status) {
  return S_ISREG(link_status.st_mode) ? static_cast<std::int64_t>(link_status.st_size) : 0;
}

std::int64_t folder_size(const std::string& folder_path) {
  std::int64_t total = 0;
  walk_folder_tree(folder_path, nullptr, [&total](const WalkedFile& file) {
    if (file.dir_type != DT_REG && file.dir_type != DT_UNKNOWN) return;
    struct stat st {};
    const std::string name(file.name);
    // A file gone since the listing counts 0, like any missing path.
    if (::fstatat(file.folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    total += regular_file_size(st);
  });
  return total;
}

}  // namespace

std::int64_t mib_rounded_up(std::int64_t bytes) {
  return bytes / BYTES_PER_MIB + (bytes % BYTES_PER_MIB != 0 ? 1 : 0);
}

std::int64_t get_size_bytes(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return regular_file_size(st);
  // Anything else is walked as a folder: a link to a file, a missing path or
  // a special file lists nothing and counts 0.
  return folder_size(path);
}

std::int64_t get_size_mb(const std::string& path) {
  return mib_rounded_up(get_size_bytes(path));
}

std::int64_t get_size_mb(const std::vector<std::string>& paths) {
  std::int64_t total = 0;
  for (const std::string& path : paths) total += get_size_bytes(path);
  return mib_rounded_up(total);
}

}  // namespace orvane_data_processing::intake_helpers
