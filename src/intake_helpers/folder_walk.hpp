#pragma once
// The folder walk behind the dataset scan and the size measurement: depth
// first, a folder's files before its subfolders, everything in the order the
// file system lists it. Symbolic links to folders are neither entered nor
// reported as files; every other entry is a file.

#include <functional>
#include <string>
#include <string_view>

namespace orvane_data_processing::intake_helpers {

// One file entry of a folder, valid only during the callback.
struct WalkedFile {
  const std::string& folder_path;
  std::string_view name;
  int folder_fd;           // open descriptor of the folder, for *at() calls
  unsigned char dir_type;  // d_type of the entry (DT_UNKNOWN when unknown)

  // The folder path joined with the name (one "/" between, none when the
  // folder path already ends with one).
  std::string path() const;
};

// Decides per folder whether it is walked: false leaves out its files and
// everything below it.
using FolderFilter = std::function<bool(const std::string& folder_path)>;
using FileVisitor = std::function<void(const WalkedFile& file)>;

// Walks `root` (entered even when it is a symbolic link to a folder). A
// folder that cannot be listed contributes nothing, without an error.
void walk_folder_tree(const std::string& root, const FolderFilter& walk_folder,
                      const FileVisitor& on_file);

}  // namespace orvane_data_processing::intake_helpers
