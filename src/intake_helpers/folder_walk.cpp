#include "intake_helpers/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/paths.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::intake_helpers {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Opens a folder for listing; subfolders are opened without following a link
// so a folder swapped for a link meanwhile is not entered.
DirHandle open_folder(const std::string& path, bool follow_link) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return DirHandle(dir);
}

enum class EntryKind { file, subfolder, linked_folder };

EntryKind classify(int folder_fd, const dirent& entry) {
  struct stat st {};
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    if (::fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::file;
    if (S_ISDIR(st.st_mode)) return EntryKind::subfolder;
    if (!S_ISLNK(st.st_mode)) return EntryKind::file;
    type = DT_LNK;
  }
  if (type == DT_DIR) return EntryKind::subfolder;
  if (type == DT_LNK) {
    // A link counts as a folder when its target is one (then it is skipped);
    // a broken link or a link to a file is a file entry.
    if (::fstatat(folder_fd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) {
      return EntryKind::linked_folder;
    }
  }
  return EntryKind::file;
}

}  // namespace

std::string WalkedFile::path() const {
  return path_join({folder_path, name});
}

void walk_folder_tree(const std::string& root, const FolderFilter& walk_folder,
                      const FileVisitor& on_file) {
  // Pending folders, the next one to walk at the back.
  std::vector<std::pair<std::string, bool>> pending;
  pending.emplace_back(root, true);
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    auto [folder, is_root] = std::move(pending.back());
    pending.pop_back();
    if (walk_folder && !walk_folder(folder)) continue;
    const DirHandle dir = open_folder(folder, is_root);
    if (!dir) continue;
    const int fd = ::dirfd(dir.get());
    subfolders.clear();
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      switch (classify(fd, *entry)) {
        case EntryKind::file:
          on_file(WalkedFile{folder, name, fd, entry->d_type});
          break;
        case EntryKind::subfolder:
          subfolders.emplace_back(name);
          break;
        case EntryKind::linked_folder:
          break;
      }
    }
    // Reversed so the first listed subfolder is walked first.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
      pending.emplace_back(path_join({folder, *it}), false);
    }
  }
}

}  // namespace orvane_data_processing::intake_helpers
