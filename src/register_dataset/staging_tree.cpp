/*
 * Creates a uniquely named folder under the system temporary directory and rebuilds the source
 * tree beneath a subfolder named after the source's base name. Folders are created, regular files
 * are hard-linked or copied and symbolic links are copied as links. If any step of the constructor
 * throws, it removes the temporary root, so a failed construction leaves nothing behind. The
 * destructor removes the root with everything below it and only logs a failure, because a
 * destructor must not throw.
 */
#include "register_dataset/staging_tree.hpp"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::register_dataset {
namespace {

std::string make_temporary_root() {
  std::string pattern = (fs::temp_directory_path() / "odp-staging-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
  // rather than the string's const data.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw IoError("cannot create a staging folder in " + fs::temp_directory_path().string());
  }
  return buffer.data();
}

// The folder's own name, whatever form the path takes ("set/", "./set", ".").
std::string base_name(const std::string& folder) {
  fs::path normal = fs::absolute(folder).lexically_normal();
  // A path ending in a separator normalises to an empty filename ("/a/set/" gives ""), so the name
  // is taken from the parent instead.
  if (!normal.has_filename()) normal = normal.parent_path();
  const std::string name = normal.filename().string();
  // A path with no name at all, such as "/", falls back to "dataset".
  return name.empty() ? "dataset" : name;
}

void mirror(const fs::path& source, const fs::path& target) {
  std::size_t copies = 0;
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path destination = target / fs::relative(it->path(), source);
    // symlink_status does not follow a link, so a link to a folder is copied as a link and is
    // never descended into or duplicated.
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), destination);
    } else if (fs::is_directory(status)) {
      fs::create_directory(destination);
    } else if (fs::is_regular_file(status)) {
      std::error_code link_error;
      // Linking fails, for example, across file systems; the file is then copied and counted for
      // the log line. Entries that are neither links, folders nor regular files are left out.
      fs::create_hard_link(it->path(), destination, link_error);
      if (link_error) {
        fs::copy_file(it->path(), destination);
        ++copies;
      }
    }
  }
  if (copies > 0) {
    log_info("Staged %d files by copying (no hard links to %s from the temporary folder)", copies,
             source.string());
  }
}

}  // namespace

StagingTree::StagingTree(const std::string& source_folder) : root_(make_temporary_root()) {
  try {
    path_ = (fs::path(root_) / base_name(source_folder)).string();
    fs::create_directory(path_);
    if (fs::is_directory(source_folder)) mirror(source_folder, path_);
  } catch (...) {
    // The error_code overload keeps cleanup from throwing over the original exception, which is
    // rethrown unchanged.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw;
  }
}

StagingTree::~StagingTree() {
  std::error_code error;
  fs::remove_all(root_, error);
  if (error) log_warning("Could not remove the staging folder %s: %s", root_, error.message());
}

}  // namespace orvane_data_processing::register_dataset
