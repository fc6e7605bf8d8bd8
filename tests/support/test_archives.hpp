#pragma once
// Archives made by tests, members named freely (including the names a
// hostile archive carries: "../x", absolute paths, links).
//
//   write_test_archive(dir.file("set.zip"), ArchiveFormat::zip,
//                      {{"set/a.jpg", jpeg_bytes}, {"../evil.txt", "x"},
//                       ArchiveMember::symlink("set/link", "/etc/passwd")});

#include <string>
#include <vector>

namespace orvane_data_processing::testing {

struct ArchiveMember {
  enum class Kind { file, folder, symlink, hardlink };
  std::string name;
  std::string content;  // file bytes, or the link target
  Kind kind = Kind::file;

  static ArchiveMember folder(std::string name) { return {std::move(name), {}, Kind::folder}; }
  static ArchiveMember symlink(std::string name, std::string target) {
    return {std::move(name), std::move(target), Kind::symlink};
  }
  static ArchiveMember hardlink(std::string name, std::string target) {
    return {std::move(name), std::move(target), Kind::hardlink};
  }
};

enum class ArchiveFormat { zip, tar_gz };

// Writes the members, in order, as an archive at `path` (parents created).
void write_test_archive(const std::string& path, ArchiveFormat format,
                        const std::vector<ArchiveMember>& members);

}  // namespace orvane_data_processing::testing
