/*
 * Packs annotation files into annotations.zip in the dataset folder through libzip, and tells
 * archive files apart by extension. compress_annotation_files first maps every file to a member
 * name, so a file outside the folder fails before anything is created. ZipWriter then writes to a
 * randomly named partial file guarded by PartialFile, and only a complete archive is renamed onto
 * the final name. Any exception on the way removes the partial file and leaves an earlier archive
 * as it was.
 */
#include "intake_helpers/upload/annotation_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "intake_helpers/constants.hpp"
#include "intake_helpers/text_case.hpp"
#include "intake_helpers/upload/path_components.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::intake_helpers {
namespace {

constexpr const char* kArchiveName = "annotations.zip";

// An archive being written; discarded (nothing written) unless closed.
class ZipWriter {
 public:
  explicit ZipWriter(const std::string& path) : path_(path) {
    int error_code = 0;
    // ZIP_TRUNCATE starts the archive empty even if the path already exists; on failure libzip
    // gives only a code, which is turned into an error record to get its text.
    archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
    if (archive_ == nullptr) {
      zip_error_t error;
      zip_error_init_with_code(&error, error_code);
      const std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw odp::IoError("cannot create archive '" + path + "': " + text);
    }
  }
  // Discarding instead of closing means an exception mid-way writes nothing; close() clears
  // archive_ so this does nothing after success.
  ~ZipWriter() {
    if (archive_ != nullptr) zip_discard(archive_);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void add_file(const std::string& source_path, const std::string& member_name) {
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 take the whole file; per close() the data is read only when the
    // archive is written.
    zip_source_t* source = zip_source_file_create(source_path.c_str(), 0, -1, &error);
    if (source == nullptr) {
      const std::string text = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw odp::IoError("cannot read '" + source_path + "': " + text);
    }
    zip_error_fini(&error);
    const zip_int64_t index =
        zip_file_add(archive_, member_name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      // A source the archive did not accept is still owned here and must be freed; after a
      // successful add the archive owns it, so the compression failure below frees nothing.
      zip_source_free(source);
      throw odp::IoError("cannot add '" + member_name + "': " + zip_strerror(archive_));
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) !=
        0) {
      throw odp::IoError("cannot compress '" + member_name + "': " + zip_strerror(archive_));
    }
    ++members_;
  }

  // Reads every source and writes the archive.
  void close() {
    if (members_ == 0) {
      // libzip writes no file for an archive without members; an empty ZIP is
      // its end-of-central-directory record alone.
      zip_discard(archive_);
      archive_ = nullptr;
      static constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(kEmptyZip, sizeof kEmptyZip);
      out.close();
      // Testing the stream after close() also catches a failed flush, not only a failed write.
      if (!out) throw odp::IoError("cannot write archive '" + path_ + "'");
      return;
    }
    // A failed zip_close leaves the handle open, so archive_ stays set and the destructor discards
    // it.
    if (zip_close(archive_) != 0) {
      const std::string text = zip_strerror(archive_);
      throw odp::IoError("cannot write archive '" + path_ + "': " + text);
    }
    archive_ = nullptr;
  }

 private:
  std::string path_;
  zip_t* archive_ = nullptr;
  std::size_t members_ = 0;
};

// Removes a half-written file unless the work was committed.
class PartialFile {
 public:
  explicit PartialFile(std::string path) : path_(std::move(path)) {}
  ~PartialFile() {
    if (!committed_) {
      // The error_code overload keeps the destructor from throwing; a partial file that was never
      // created is simply not found.
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  const std::string& path() const noexcept { return path_; }
  void commit() noexcept { committed_ = true; }

 private:
  std::string path_;
  bool committed_ = false;
};

std::string member_name_for(const std::string& file_path, const std::string& base_dataset_path) {
  const std::string relative = relative_path(file_path, base_dataset_path);
  // Rejects the folder itself, its parent and any path climbing out through "../"; a name such as
  // "..notes" inside the folder passes, since only the "../" prefix is tested.
  if (relative == "." || relative == ".." || relative.rfind("../", 0) == 0) {
    throw odp::ValueError("annotation file '" + file_path + "' lies outside the dataset folder '" +
                          base_dataset_path + "'");
  }
  return relative;
}

}  // namespace

bool is_file_compressed(const std::string& file_path) {
  // The whole path is lower-cased first, so ".ZIP" matches; "data.tar.gz" yields ".gz".
  const std::string extension = odp::path_splitext(ascii_lower(file_path)).second;
  return std::find(COMPRESSED_EXTENSIONS.begin(), COMPRESSED_EXTENSIONS.end(), extension) !=
         COMPRESSED_EXTENSIONS.end();
}

std::string compress_annotation_files(const std::vector<std::string>& file_paths,
                                      const std::string& base_dataset_path) {
  const std::string archive_path = odp::path_join({base_dataset_path, kArchiveName});
  std::vector<std::pair<std::string, std::string>> members;  // (source, member name)
  members.reserve(file_paths.size());
  // Every member name is computed before any file is opened, so a ValueError leaves nothing on
  // disk.
  for (const std::string& file_path : file_paths) {
    members.emplace_back(file_path, member_name_for(file_path, base_dataset_path));
  }

  // The random suffix keeps the work file apart from the final archive name until the rename.
  PartialFile partial(archive_path + ".partial-" + odp::random_hex(8));
  {
    ZipWriter writer(partial.path());
    for (const auto& [source, member] : members) {
      // Checked here so a missing source fails as FileNotFoundError; is_regular_file follows
      // links, so a link to a file passes.
      if (!fs::is_regular_file(source)) throw odp::FileNotFoundError(source);
      writer.add_file(source, member);
    }
    writer.close();
  }
  // The rename puts the complete archive in place over any earlier one; commit comes only after
  // it, so a failed rename still removes the partial file.
  fs::rename(partial.path(), archive_path);
  partial.commit();
  odp::log_info("Files zipped successfully into %s", archive_path);
  return archive_path;
}

}  // namespace orvane_data_processing::intake_helpers
