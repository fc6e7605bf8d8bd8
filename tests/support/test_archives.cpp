/*
 * Builds an archive with libarchive. The writer is given a format (zip, or restricted pax tar
 * through gzip) and opened on the file. It then gets one header per member, plus data for each
 * non-empty file, and is closed. Each step's status is checked.
 */
#include "support/test_archives.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace odp = orvane_data_processing;

namespace orvane_data_processing::testing {
namespace {

// These deleters let unique_ptr free the writer and each entry when check throws partway through.
struct WriterDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

void check(archive* writer, int status) {
  // Warnings pass. Only statuses below ARCHIVE_WARN throw, carrying the library's message.
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

}  // namespace

void write_test_archive(const std::string& path, ArchiveFormat format,
                        const std::vector<ArchiveMember>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  archive* handle = writer.get();
  if (format == ArchiveFormat::zip) {
    check(handle, archive_write_set_format_zip(handle));
  } else {
    check(handle, archive_write_set_format_pax_restricted(handle));
    check(handle, archive_write_add_filter_gzip(handle));
  }
  check(handle, archive_write_open_filename(handle, path.c_str()));
  for (const ArchiveMember& member : members) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), member.name.c_str());
    archive_entry_set_perm(entry.get(), 0644);
    // Fixed permissions and modification time keep the archive's metadata the same on every run.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (member.kind) {
      case ArchiveMember::Kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.content.size()));
        break;
      case ArchiveMember::Kind::folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case ArchiveMember::Kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), member.content.c_str());
        break;
      // A hard link is typed as a regular file with a link target, and gets no size or data.
      case ArchiveMember::Kind::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), member.content.c_str());
        break;
    }
    check(handle, archive_write_header(handle, entry.get()));
    if (member.kind == ArchiveMember::Kind::file && !member.content.empty()) {
      if (archive_write_data(handle, member.content.data(), member.content.size()) < 0) {
        // A negative write result becomes a throw carrying the writer's error message.
        check(handle, ARCHIVE_FATAL);
      }
    }
  }
  // Closing finishes the archive, so its failure has to be checked too.
  check(handle, archive_write_close(handle));
}

}  // namespace orvane_data_processing::testing
