/*
 * Writes Kinetics-style CSV files, one per split, from the exported items. Each item needs a
 * versionInfo entry for the exported version. Its annotationInfo entries of that version are then
 * routed by itemSetType to the train, val or test writer, with one row per segment. All three
 * files are opened and given a header before any item is read, so each file exists even when it
 * gets no rows.
 */
#include "train_export/annotations/kinetics_labels.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "train_export/annotations/csv_row_writer.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/record_fields.hpp"
#include "train_export/item_fields.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Maps an itemSetType value to its log name and CSV path suffix; the array index also picks the
// matching writer in `writers`.
struct SplitFile {
  const char* key;
  const char* log_name;
  const char* suffix;
};
constexpr std::array<SplitFile, 3> kSplitFiles{{{"train", "Train", "/annotations/train.csv"},
                                                {"val", "Val", "/annotations/val.csv"},
                                                {"test", "Test", "/annotations/test.csv"}}};

// A versionInfo entry without `version` throws KeyError rather than being skipped, and the caller
// does not catch it, so the whole export stops; an absent versionInfo simply means no match.
bool has_version_entry(const Json& item, const std::string& dataset_version) {
  for (const Json& entry : list_or_empty(item, "versionInfo")) {
    require_type(entry.is_object(), "versionInfo entry", "a mapping");
    const Json* version = find_key(entry, "version");
    if (version == nullptr) throw KeyError("version");
    if (*version == dataset_version) return true;
  }
  return false;
}

// A missing `video` or `filename` yields an empty string, and so an empty youtube_id, rather than
// an error; a present member of the wrong kind throws.
std::string video_filename(const Json& item) {
  const Json* video = find_key(get_first_file_info(item), "video");
  if (video == nullptr) return {};
  require_type(video->is_object(), "video", "a mapping");
  const Json* filename = find_key(*video, "filename");
  if (filename == nullptr) return {};
  require_type(filename->is_string(), "filename", "a str");
  return filename->get<std::string>();
}

}  // namespace

std::string kinetics_youtube_id(const std::string& filename) {
  return path_splitext(filename).first;
}

void write_kinetics_labels(const std::string& local_path, const ItemList& dataset_items,
                           const std::string& dataset_version) {
  make_dirs(local_path + "/annotations");
  std::array<std::unique_ptr<CsvRowWriter>, 3> writers;
  for (std::size_t s = 0; s < kSplitFiles.size(); ++s) {
    writers[s] = std::make_unique<CsvRowWriter>(local_path + kSplitFiles[s].suffix);
  }
  for (auto& writer : writers) {
    writer->write_row({"label", "youtube_id", "time_start", "time_end", "split", "is_cc"});
  }

  for (const Json& item : dataset_items) {
    require_type(item.is_object(), "dataset_item", "a mapping");
    const std::string item_id = to_text(item.value("_id", Json()));
    if (!has_version_entry(item, dataset_version)) {
      log_warning("Skipping video %s - no matching version info", item_id);
      continue;
    }
    const Json& entries = list_or_empty(item, "annotationInfo");
    // Computed once per item and reused by every row of every matching entry.
    const std::string youtube_id = kinetics_youtube_id(video_filename(item));

    for (const Json& entry : entries) {
      // An error inside one entry is logged and that entry is dropped, but rows already written
      // for its earlier segments stay in the file.
      try {
        require_type(entry.is_object(), "annotationInfo entry", "a mapping");
        // Only the exported version's segments belong in its files.
        const Json* version = find_key(entry, "version");
        if (version == nullptr || *version != dataset_version) continue;
        const Json* segments = find_key(entry, "video");
        const Json split = entry.value("itemSetType", Json());
        // Any other split value, an absent itemSetType included, only warns. This check runs
        // before the segments check, so an entry with a bad split warns even without `video`.
        const auto file = std::find_if(kSplitFiles.begin(), kSplitFiles.end(),
                                       [&](const SplitFile& f) { return split == f.key; });
        if (file == kSplitFiles.end()) {
          log_warning("Skipping video %s - invalid split type: %s", item_id, to_text(split));
          continue;
        }
        if (segments == nullptr) continue;
        require_type(segments->is_array(), "video", "a list");
        CsvRowWriter& writer = *writers[file - kSplitFiles.begin()];
        for (const Json& segment_annotation : *segments) {
          const Json& category =
              required_member(segment_annotation, "category", "segment annotation");
          const Json& segment = required_member(segment_annotation, "segment");
          if (!segment.is_array() || segment.size() != 2) {
            throw ValueError("segment must hold exactly two values, not " + to_text(segment));
          }
          // Category and both bounds are written as the JSON values they hold, split is the raw
          // itemSetType, and is_cc is always 0.
          writer.write_row({category, youtube_id, segment[0], segment[1], split, 0});
        }
      } catch (const std::exception& error) {
        log_error("Error processing annotation for video %s: %s", item_id, error.what());
      }
    }
  }

  for (std::size_t s = 0; s < kSplitFiles.size(); ++s) {
    writers[s]->close();
    log_info("%s annotations saved to: %s", kSplitFiles[s].log_name, writers[s]->path());
  }
}

}  // namespace orvane_data_processing::train_export
