/*
 * File-system helpers for the layout fix-ups, using std::filesystem plus POSIX calls where finer
 * control is needed. They provide a no-replace rename, copies that carry permission bits and times
 * over, recursive copy and clearing, and a temporary folder that removes itself. Errors become
 * FileNotFoundError for a missing path and IoError otherwise, with the errno number and text in
 * the message.
 */
#include "intake_helpers/upload/file_operations.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::intake_helpers {
namespace {

[[noreturn]] void throw_errno(int error, const std::string& what, const std::string& path) {
  // ENOENT names only the path. Any other errno becomes e.g. "[Errno 13] Permission denied: '/x'
  // (rename)".
  if (error == ENOENT) throw odp::FileNotFoundError(path);
  throw odp::IoError(fmt::format("[Errno {}] {}: '{}'", error, std::strerror(error), path) +
                     (what.empty() ? "" : " (" + what + ")"));
}

}  // namespace

void rename_without_replacing(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than replace the target, with check
  // and rename as one step.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  if (error == EEXIST) {
    throw odp::IoError(fmt::format("[Errno {}] File exists: '{}'", EEXIST, to));
  }
  // EINVAL and ENOSYS are the answers of a kernel or file system without the flag; only these fall
  // through to the link route, and any other error is final.
  if (error != EINVAL && error != ENOSYS) throw_errno(error, "rename", from);
  // File systems without RENAME_NOREPLACE: link() refuses an existing target
  // just as atomically.
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int link_error = errno;
    if (link_error == EEXIST) {
      throw odp::IoError(fmt::format("[Errno {}] File exists: '{}'", EEXIST, to));
    }
    throw_errno(link_error, "rename", from);
  }
  // After link() both names point to the file, and removing the old name completes the move.
  if (::unlink(from.c_str()) != 0) throw_errno(errno, "rename", from);
}

void copy_file_with_metadata(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // copy_options::none turns an existing destination into an error instead of overwriting it.
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) throw odp::FileNotFoundError(from.string());
    throw odp::IoError(
        fmt::format("cannot copy '{}' to '{}': {}", from.string(), to.string(), error.message()));
  }
  struct stat source {};
  if (::stat(from.c_str(), &source) != 0) throw_errno(errno, "stat", from.string());
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits of st_mode.
  if (::chmod(to.c_str(), source.st_mode & 07777) != 0) throw_errno(errno, "chmod", to.string());
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  // Access and modification times are copied at nanosecond precision from the stat taken above.
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) throw_errno(errno, "utime", to.string());
}

void copy_tree_with_metadata(const fs::path& from, const fs::path& to) {
  if (!fs::is_directory(from)) throw odp::FileNotFoundError(from.string());
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    const fs::path target = to / entry.path().filename();
    // Links are tested before folders because is_directory follows links; a link to a folder is
    // copied as a link, not as its content.
    if (entry.is_symlink()) {
      fs::copy_symlink(entry.path(), target);
    } else if (entry.is_directory()) {
      copy_tree_with_metadata(entry.path(), target);
    } else {
      copy_file_with_metadata(entry.path(), target);
    }
  }
}

void clear_folder(const fs::path& folder) {
  std::vector<fs::path> entries;
  // Entries are gathered first so that removals do not change the folder while it is being
  // iterated.
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  for (const auto& entry : entries) fs::remove_all(entry);
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the trailing "XXXXXX" in the buffer with a unique suffix and creates the
  // folder, so path_ is read from the buffer afterwards.
  if (::mkdtemp(buffer.data()) == nullptr) throw_errno(errno, "mkdtemp", pattern);
  path_ = fs::path(buffer.data());
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing; a folder that cannot be removed is
  // left in place silently.
  fs::remove_all(path_, ignored);
}

}  // namespace orvane_data_processing::intake_helpers
