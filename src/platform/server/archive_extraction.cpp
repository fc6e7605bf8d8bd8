/*
 * Unpacks an archive with libarchive into a folder that must not exist yet. extract_archive makes
 * a hidden sibling folder, runs an Extraction into it, and renames that folder to the destination
 * only after the last header is read; any exception removes the sibling folder instead. Extraction
 * reads the headers in order and counts members and written bytes against ArchiveLimits. It turns
 * each name into a relative path through member_path, logs and counts links, special files, unsafe
 * names and repeated names, and streams regular files out in 64 KiB chunks. is_extractable_archive
 * reuses open_archive and reads one header to decide.
 */
#include "platform/server/archive_extraction.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::platform::server {
namespace {

struct ArchiveDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveDeleter>;

ArchiveReader open_archive(const fs::path& path) {
  ArchiveReader reader(archive_read_new());
  if (!reader) throw IoError("could not create an archive reader");
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  // The 64 KiB value is the block size libarchive reads from the file at a time; any status other
  // than ARCHIVE_OK, warnings included, is treated as unreadable.
  if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    throw IoError("cannot read archive " + path.string() + ": " +
                  archive_error_string(reader.get()));
  }
  return reader;
}

// The member's path below the destination ("a/b.jpg"; "" for the
// destination itself, as "./" names it), or nothing when the name must not
// be used: absolute, or with ".." or otherwise unsafe components.
std::optional<std::string> member_path(const char* name) {
  // Components are split on '/', and empty and "." components are dropped, so "./a//b.jpg" becomes
  // "a/b.jpg" if is_safe_component accepts both parts, and "./" or "." becomes "".
  if (name == nullptr || name[0] == '/') return std::nullopt;
  std::string relative;
  std::string_view rest(name);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty() || component == ".") continue;
    if (!is_safe_component(component)) return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative += component;
  }
  return relative;
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

class Extraction {
 public:
  // Only references are kept, so the paths and limits must outlive run(); extract_archive builds
  // and runs the object in one expression.
  Extraction(const fs::path& archive_path, const fs::path& root, const ArchiveLimits& limits)
      : archive_path_(archive_path), root_(root), limits_(limits) {}

  ExtractionResult run() {
    ArchiveReader reader = open_archive(archive_path_);
    archive_entry* entry = nullptr;
    for (;;) {
      const int status = archive_read_next_header(reader.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      // Only ARCHIVE_FAILED and ARCHIVE_FATAL stop the run; a header read with ARCHIVE_WARN is
      // still extracted.
      if (status < ARCHIVE_WARN) fail(reader.get());
      // Counted before the member is looked at, so refused members and folders also use up the
      // cap: with max_members 1'000'000, the 1'000'001st header throws.
      if (++members_ > limits_.max_members) {
        throw IoError("archive " + archive_path_.filename().string() + " holds more than " +
                      std::to_string(limits_.max_members) + " members");
      }
      extract_member(reader.get(), entry);
    }
    return result_;
  }

 private:
  [[noreturn]] void fail(archive* reader) const {
    const char* text = archive_error_string(reader);
    throw IoError("cannot read archive " + archive_path_.filename().string() + ": " +
                  (text != nullptr ? text : "unknown error"));
  }

  void refuse(const char* name, const char* why) {
    ++result_.refused;
    log_warning("Archive member %s left out: %s", name != nullptr ? name : "(no name)", why);
  }

  void extract_member(archive* reader, archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    const std::optional<std::string> relative = member_path(name);
    const auto type = archive_entry_filetype(entry);
    // Links are checked before the name, so a link with an unsafe name is logged as a link.
    if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK) {
      return refuse(name, "links are not extracted");
    }
    if (!relative) return refuse(name, "the name leaves the destination folder");
    // An empty path names the destination itself: a folder entry for it is skipped without being
    // counted, and anything else is refused.
    if (relative->empty()) {
      if (type == AE_IFDIR) return;
      return refuse(name, "a file needs a name");
    }
    const fs::path target = safe_join_relative(root_.string(), *relative);
    if (type != AE_IFDIR && type != AE_IFREG) {
      return refuse(name, "only files and folders are extracted");
    }
    std::error_code error;
    // A file member gets its parent folders here. The call fails when an earlier file member
    // already sits where a folder is needed.
    fs::create_directories(type == AE_IFDIR ? target : target.parent_path(), error);
    if (error) return refuse(name, "its folder clashes with a file of the archive");
    if (type == AE_IFDIR) return;
    // O_EXCL|O_NOFOLLOW: a member named twice never rewrites, and nothing
    // already in place is followed.
    FileDescriptor out{
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    // Any other open failure leaves fd at -1 and reaches write_file, which throws with that errno.
    if (out.fd < 0 && (errno == EEXIST || errno == EISDIR)) {
      return refuse(name, "a member of that name came before");
    }
    write_file(reader, out, target);
    ++result_.files;
  }

  void write_file(archive* reader, const FileDescriptor& out, const fs::path& target) {
    if (out.fd < 0) {
      const std::error_code error(errno, std::generic_category());
      throw IoError("cannot write " + target.string() + ": " + error.message());
    }
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
      if (read == 0) break;
      if (read < 0) fail(reader);
      // The count runs across all members and is checked before writing, so the chunk that passes
      // max_total_bytes never reaches the disk.
      written_ += static_cast<std::uint64_t>(read);
      if (written_ > limits_.max_total_bytes) {
        throw IoError("archive " + archive_path_.filename().string() + " unpacks to more than " +
                      std::to_string(limits_.max_total_bytes) + " bytes");
      }
      const char* data = buffer.data();
      std::size_t left = static_cast<std::size_t>(read);
      // write may take only part of the buffer, so the loop advances by what was sent and retries
      // after EINTR.
      while (left > 0) {
        const ssize_t sent = ::write(out.fd, data, left);
        if (sent < 0) {
          if (errno == EINTR) continue;
          const std::error_code error(errno, std::generic_category());
          throw IoError("cannot write " + target.string() + ": " + error.message());
        }
        data += sent;
        left -= static_cast<std::size_t>(sent);
      }
    }
  }

  const fs::path& archive_path_;
  const fs::path& root_;
  const ArchiveLimits& limits_;
  ExtractionResult result_;
  std::uint64_t members_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

// A file counts only if it opens and its first header reads with at most a warning. Any IoError
// from open_archive gives false.
bool is_extractable_archive(const fs::path& path) {
  try {
    ArchiveReader reader = open_archive(path);
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    // An empty file reads as an empty archive of no format: not an archive.
    return status >= ARCHIVE_WARN && archive_format(reader.get()) != ARCHIVE_FORMAT_EMPTY;
  } catch (const IoError&) {
    return false;
  }
}

ExtractionResult extract_archive(const fs::path& archive_path, const fs::path& destination,
                                 const ArchiveLimits& limits) {
  // symlink_status also counts a link at the destination, even a dangling one, as existing.
  if (fs::exists(fs::symlink_status(destination))) {
    throw IoError("extraction target exists already: " + destination.string());
  }
  // A sibling in the same parent folder, so the final rename moves the folder without copying it,
  // and its leading dot keeps it apart from the destination's name.
  const fs::path partial = destination.parent_path() /
                           ("." + destination.filename().string() + ".partial-" + random_hex(8));
  fs::create_directories(partial);
  try {
    const ExtractionResult result = Extraction(archive_path, partial, limits).run();
    fs::rename(partial, destination);
    return result;
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    throw;
  }
}

}  // namespace orvane_data_processing::platform::server
