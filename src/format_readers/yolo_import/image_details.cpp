// Stage one of the YOLO importer: the class list, then the label files read
// in parallel and merged in list order.

#include <algorithm>
#include <future>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/logging.hpp"
#include "core/text_form.hpp"
#include "core/thread_pool.hpp"
#include "format_readers/common/annotation_text.hpp"
#include "format_readers/yolo_import/class_list.hpp"
#include "format_readers/yolo_import/label_file.hpp"
#include "format_readers/yolo_import/yolo_import.hpp"

namespace orvane_data_processing::yolo_import {
namespace {

using Outcome = LabelFileResult::Outcome;

// The class names of the first class-list file, and one counter entry per
// name; no names and no counters when the file cannot be used.
ClassNames read_class_names(const std::vector<std::string>& class_files,
                            format_readers::ClasswiseSplitCounts& classwise_splits) {
  // The import goes on without names. category then falls back to the decimal text of each id, and
  // with no counter entries nothing is counted later.
  if (class_files.empty()) {
    log_warning("No data.yaml file found. Class splits will not be initialized.");
    return {};
  }
  // Only the first YAML path is read; any further class-list files are ignored.
  const std::string& path = class_files.front();
  try {
    ClassNames names = read_class_list(format_readers::AnnotationText::read(path).text());
    for (const std::string& name : names.names()) {
      if (looks_misformatted(name)) {
        log_warning("Class name '%s' appears to be incorrectly formatted. Please recheck.",
                    escape_unprintable(name));
      }
    }
    // A counter entry exists only for listed names. An annotation whose id lies past the list gets
    // a decimal category that has no counter, so it is not counted.
    for (const std::string& name : names.names()) classwise_splits.add_category(name);
    return names;
  } catch (const std::exception& error) {
    log_error("Error reading YAML file %s: %s", escape_unprintable(path),
              escape_unprintable(error.what()));
    return {};
  }
}

std::vector<LabelFileResult> read_label_files(const std::vector<std::string>& label_files,
                                              const ClassNames& names) {
  std::vector<LabelFileResult> results;
  results.reserve(label_files.size());
  if (label_files.empty()) return results;
  // The pool never has more threads than there are files; the early return above keeps the pool
  // size from being zero.
  ThreadPool pool(std::min(ThreadPool::default_size(), label_files.size()));
  std::vector<std::future<LabelFileResult>> pending;
  pending.reserve(label_files.size());
  for (const std::string& path : label_files) {
    // The task captures path and names by reference. Both stay alive because every future is
    // waited on below, before this function returns.
    pending.push_back(pool.submit([&path, &names] { return read_label_file(path, names); }));
  }
  // Results are collected in submission order, so results[i] belongs to label_files[i]. The merge
  // loop pairs each result with its path by that index.
  for (auto& result : pending) results.push_back(result.get());
  return results;
}

// Replays a file's held-back line messages at their recorded level, in the order the lines were
// read.
void emit(const std::vector<DeferredLog>& logs) {
  for (const DeferredLog& log : logs) {
    if (log.level == DeferredLog::Level::warning) {
      log_warning("%s", log.message);
    } else {
      log_error("%s", log.message);
    }
  }
}

// Stems that label files of more than one split share.
std::set<std::string> stems_of_several_splits(const std::vector<LabelFileResult>& results) {
  // The keys are views into the strings of results, valid while results is unchanged. With
  // train/0001.txt then val/0001.txt, the second emplace fails on a different split, so "0001" is
  // shared; a second train/0001 changes nothing.
  std::unordered_map<std::string_view, std::string_view> first_split;
  std::set<std::string> shared;
  for (const LabelFileResult& result : results) {
    if (result.outcome != Outcome::read) continue;
    const auto [found, added] = first_split.emplace(result.stem, result.split_type);
    if (!added && found->second != result.split_type) shared.insert(result.stem);
  }
  return shared;
}

}  // namespace

Json YoloImageDetails::to_json() const {
  Json record(Json::value_t::object);
  auto& members = record.get_ref<Json::object_t&>();
  // emplace_back on object_t keeps the members in this insertion order; the reserve matches the
  // three members.
  members.reserve(3);
  members.emplace_back("splitType", split_type);
  members.emplace_back("file_name", file_name);
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(annotations.size());
  for (const auto& annotation : annotations) list.push_back(annotation.to_json());
  members.emplace_back("annotations", std::move(list));
  return record;
}

YoloImageDetailsResult get_yolo_image_details(const std::vector<std::string>& annotation_files) {
  YoloImageDetailsResult result;
  log_info("Processing %d annotation files", annotation_files.size());
  if (annotation_files.empty()) {
    log_warning("No annotation files provided");
    return result;
  }
  std::vector<std::string> label_files;
  std::vector<std::string> class_files;
  for (const std::string& path : annotation_files) {
    // The extension test ignores case. A path counts as a label file only for .txt and as a class
    // list only for .yaml, so .yml is neither.
    const std::string lower = format_readers::ascii_lower(path);
    if (lower.ends_with(".txt")) label_files.push_back(path);
    if (lower.ends_with(".yaml")) class_files.push_back(path);
  }

  const ClassNames names = read_class_names(class_files, result.classwise_splits);
  std::vector<LabelFileResult> files = read_label_files(label_files, names);
  const std::set<std::string> shared_stems = stems_of_several_splits(files);
  for (const std::string& stem : shared_stems) {
    log_warning(
        "Label files of several splits share the name '%s': their details are kept per split",
        escape_unprintable(stem));
  }

  // Walking the results in list order makes the log output match a single-threaded pass. The index
  // pairs each result with its path in label_files.
  for (std::size_t index = 0; index < files.size(); ++index) {
    LabelFileResult& file = files[index];
    const std::string& path = label_files[index];
    log_debug("\nProcessing file %d/%d: %s", index + 1, files.size(), escape_unprintable(path));
    switch (file.outcome) {
      case Outcome::not_found:
        log_warning("File not found: %s", escape_unprintable(path));
        continue;
      case Outcome::readme:
        continue;
      case Outcome::failed:
        log_error("Error processing file %s: %s", escape_unprintable(path),
                  escape_unprintable(file.failure));
        continue;
      case Outcome::read:
        break;
    }
    // A file's line-level messages come out only at its turn, after every message of the earlier
    // files.
    emit(file.lines.logs);
    auto& annotations = file.lines.annotations;
    for (const auto& annotation : annotations) {
      // Counting is per box, so an image with three "car" boxes in the train split adds three to
      // car/train. Categories without a counter entry are skipped.
      if (result.classwise_splits.contains(annotation.category)) {
        result.classwise_splits.count(annotation.category, file.split_type);
      }
    }
    // A file that was read but gave no box, for example an empty file or one whose lines were all
    // rejected, is listed by stem and stores no details.
    if (annotations.empty()) {
      result.missing_annotations.push_back(file.stem);
      continue;
    }
    // Only stems shared across splits get the "split/stem" key, which matches the first key that
    // stage two tries.
    std::string key =
        shared_stems.contains(file.stem) ? file.split_type + "/" + file.stem : file.stem;
    result.images_details.store(
        std::move(key), YoloImageDetails{file.split_type, file.stem, std::move(annotations)});
  }

  log_info("\nFinal summary:");
  log_info("Complete images: %d", result.images_details.size());
  log_info("Missing annotations: %d", result.missing_annotations.size());
  return result;
}

}  // namespace orvane_data_processing::yolo_import
