#pragma once
// File-system steps shared by the layout fix-ups: renames that never replace
// a file, copies that keep permission bits and times, and a temporary folder
// that removes itself.

#include <filesystem>
#include <string>

namespace orvane_data_processing::intake_helpers {

// Renames `from` to `to` and fails with IoError when `to` exists already, so
// a user's file is never replaced. FileNotFoundError when `from` is missing.
void rename_without_replacing(const std::string& from, const std::string& to);

// Copies one regular file, keeping its permission bits and its access and
// modification times. The destination must not exist.
void copy_file_with_metadata(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a folder tree file by file with copy_file_with_metadata; folders are
// created as needed and symbolic links are copied as links.
void copy_tree_with_metadata(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes every entry inside `folder`, keeping the folder itself.
void clear_folder(const std::filesystem::path& folder);

// A new, uniquely named, empty folder in the system's temporary location,
// removed with its content when the object goes away.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvane_data_processing::intake_helpers
