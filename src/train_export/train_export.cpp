/*
 * Runs one export action: TrainExport reads the dataset id, version and first input format from
 * the action document, derives the local folder name and acknowledges the action. start_processing
 * reports the page count, then builds the image or video pipeline (chosen by the lower-cased
 * format), runs it to the end and reports success or failure. Both pipelines come from
 * build_export_pipeline: a producer fills a queue, one stage of 15 workers runs the download
 * function on each chunk, and ExportTally compares the items offered with those handed back. A
 * stop callback closes the tally, then passes every chunk's result to the annotation writer.
 */
#include "train_export/train_export.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "platform/backend_helpers.hpp"
#include "train_export/annotations/process_final_annotations.hpp"
#include "train_export/claimed_paths.hpp"
#include "train_export/dataset_items_producer.hpp"
#include "train_export/download_images.hpp"
#include "train_export/download_segment_videos.hpp"
#include "train_export/stage_support.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// The video pipeline also runs under this name.
constexpr const char* kStageName = "Download Images";
constexpr int kStageThreads = 15;
constexpr const char* kWorkspace = "/usr/src/workspace";

// Expects an already lower-cased format; build_pipeline lowers it first, so "Kinetics" matches as
// well.
bool is_video_format(const std::string& lower_format) {
  return lower_format == "kinetics" || lower_format == "mscoco_video" || lower_format == "davis";
}

using StageFunction = Json (*)(Json, const std::string&, const std::string&, const std::string&,
                               ClaimedPaths&);

// What the stage did with the items of one export: an export that wrote no
// item's media fails, one that left items out says so, with a few names.
class ExportTally {
 public:
  static constexpr std::size_t kNamesShown = 5;

  // `offered` is taken by value so that it can be consumed. Each handled item removes the first
  // entry with its name, so duplicate names cancel one for one: offered {a, a, b} with handled {a}
  // leaves {a, b} and adds 2 to left_out_. The matching runs outside the lock, and only the shared
  // counters are guarded.
  void record(std::vector<std::string> offered, const Json& handled) {
    for (const Json& item : handled) {
      const auto found = std::find(offered.begin(), offered.end(), item_name(item));
      if (found != offered.end()) offered.erase(found);
    }
    std::lock_guard lock(mutex_);
    handled_ += handled.size();
    left_out_ += offered.size();
    for (std::string& name : offered) {
      // At most five names are kept over the whole export, taken from the chunks in the order
      // their records take the lock.
      if (left_out_names_.size() == kNamesShown) break;
      left_out_names_.push_back(std::move(name));
    }
  }

  // Run once the stage has drained, before the annotations are written.
  void close() const {
    std::lock_guard lock(mutex_);
    // A run with nothing left out returns quietly. So does a run where no item was ever offered,
    // since left_out_ stays 0.
    if (left_out_ == 0) return;
    // Every offered item was left out, so the export fails. Because close runs first in the stop
    // callback, no annotations are written.
    if (handled_ == 0) throw Error("No items were exported");
    std::string names;
    for (const std::string& name : left_out_names_) names += (names.empty() ? "" : ", ") + name;
    log_warning("%d of %d items were left out of the export, among them: %s", left_out_,
                left_out_ + handled_, names);
  }

  // How an item is named in the warning: its file name, else its id.
  static std::string item_name(const Json& item) {
    // Only string values count: "filename" is tried first, then "_id". Items with neither share
    // the placeholder name, so they match one another interchangeably in record.
    for (const char* key : {"filename", "_id"}) {
      if (const Json* value = find_key(item, key); value != nullptr && value->is_string()) {
        return escape_unprintable(value->get_ref<const std::string&>());
      }
    }
    return "an item without name";
  }

 private:
  mutable std::mutex mutex_;
  std::size_t handled_ = 0;
  std::size_t left_out_ = 0;
  std::vector<std::string> left_out_names_;
};

std::vector<std::string> item_names(const Json& chunk) {
  std::vector<std::string> names;
  // A chunk that is not a list yields no names, so nothing from it can be counted as left out.
  if (!chunk.is_array()) return names;
  for (const Json& item : chunk) names.push_back(ExportTally::item_name(item));
  return names;
}

// The two export pipelines differ only in their producer and stage function.
std::unique_ptr<platform::Pipeline<Json>> build_export_pipeline(
    std::function<void(const platform::QueuePtr<Json>&)> producer, StageFunction stage,
    const std::string& dataset_version, const std::string& input_format,
    const std::string& base_dataset_path, AnnotationWriter annotation_writer) {
  // An empty writer falls back to process_final_annotations.
  if (!annotation_writer) annotation_writer = default_annotation_writer();
  auto queue = platform::make_queue<Json>();
  auto pipeline = std::make_unique<platform::Pipeline<Json>>();
  pipeline->add_producer([producer = std::move(producer), queue] { producer(queue); });

  // One export, one set of claimed target files, shared by all workers.
  auto claimed_paths = std::make_shared<ClaimedPaths>();
  auto tally = std::make_shared<ExportTally>();
  // The stage captures by copy the function pointer, the strings and the shared claimed paths and
  // tally. These therefore outlive this function and are shared by all the workers.
  pipeline->add_stage(
      kStageName,
      [=](Json chunk) -> std::optional<Json> {
        // The names are read before the chunk is moved into the stage function, which leaves the
        // chunk unusable afterwards.
        std::vector<std::string> offered = item_names(chunk);
        try {
          Json handled = stage(std::move(chunk), input_format, base_dataset_path, dataset_version,
                               *claimed_paths);
          tally->record(std::move(offered), handled);
          return handled;
        } catch (...) {
          // A failed chunk counts all its offered items as left out; the error is then raised
          // again to the pipeline.
          tally->record(std::move(offered), Json::array());
          throw;
        }
      },
      queue, nullptr, kStageThreads, true);
  pipeline->add_stop_callback(
      [=, writer = std::move(annotation_writer)](std::vector<Json> results) {
        // The tally goes first, so an export that handled nothing throws before any annotation
        // file is written.
        tally->close();
        writer(results, base_dataset_path, input_format, dataset_version);
      });
  return pipeline;
}

// Files of an earlier run stay where they are; the new export writes beside
// them, so whoever reads the folder should know.
void warn_of_earlier_files(const std::string& export_folder) {
  // The error_code overloads keep a missing or unreadable folder from throwing; in that case no
  // warning is given.
  std::error_code error;
  if (std::filesystem::is_directory(export_folder, error) &&
      !std::filesystem::is_empty(export_folder, error)) {
    log_warning("Export folder %s already holds files; this export writes beside them",
                escape_unprintable(export_folder));
  }
}

}  // namespace

AnnotationWriter default_annotation_writer() {
  return &process_final_annotations;
}

std::unique_ptr<platform::Pipeline<Json>> get_train_export_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const std::string& input_format,
    const std::string& base_dataset_path, AnnotationWriter annotation_writer) {
  // The producer copies the rpc shared pointer, which keeps the client alive for as long as the
  // producer can run.
  auto producer = [=](const platform::QueuePtr<Json>& queue) {
    dataset_items_producer(*rpc, dataset_id, dataset_version, queue);
  };
  return build_export_pipeline(producer, &download_images, dataset_version, input_format,
                               base_dataset_path, std::move(annotation_writer));
}

std::unique_ptr<platform::Pipeline<Json>> get_video_train_export_pipeline(
    std::shared_ptr<platform::RpcClient> rpc, const std::string& dataset_id,
    const std::string& dataset_version, const std::string& input_format,
    const std::string& base_dataset_path, AnnotationWriter annotation_writer) {
  auto producer = [=](const platform::QueuePtr<Json>& queue) {
    // Unlike the image producer, this one also receives the (lower-cased) input format.
    video_dataset_items_producer(*rpc, dataset_id, dataset_version, queue, 50, 1, input_format);
  };
  return build_export_pipeline(producer, &download_segment_videos, dataset_version, input_format,
                               base_dataset_path, std::move(annotation_writer));
}

TrainExport::TrainExport(const platform::Session& session, const std::string& action_record_id,
                         AnnotationWriter annotation_writer)
    : rpc_(session.rpc),
      action_(session.rpc, action_record_id),
      annotation_writer_(std::move(annotation_writer)) {
  // Any missing key throws from here uncaught. The id and version stay as Json and are required to
  // be text only when the pipeline is built.
  const Json& params = require_key(action_.document(), "jobParams");
  dataset_id_ = require_key(params, "dataset_id");
  dataset_version_ = require_key(params, "dataset_version");
  const Json& formats = require_key(params, "input_formats");
  require_type(formats.is_array(), "input_formats", "a list");
  // Only the first listed format is used. An empty list raises the error a Python list index
  // would.
  if (formats.empty()) throw IndexError("list index out of range");
  input_format_ = require_text(formats.front(), "input format");

  // For id d1, version v1 and format COCO the folder is d1-v1-coco. The path stays relative to the
  // process's working directory.
  local_path_ =
      to_text(dataset_id_) + "-" + to_text(dataset_version_) + "-" + lower_case(input_format_);
  // The folder name comes from the action document: it must stay one
  // folder inside the working directory.
  safe_component(local_path_);

  // The backend is given the folder under the workspace root, while the pipelines write to the
  // relative local_path_.
  update_status("DCKR_ACK", "ACK", "Action is acknowledged by data processing service",
                std::string(kWorkspace) + "/" + local_path_);
}

void TrainExport::update_status(const std::string& step_code, const std::string& status,
                                const std::string& status_description,
                                std::optional<std::string> dataset_path,
                                std::optional<std::int64_t> sample_count) {
  Json additions = Json::object();
  // An empty path or a zero count adds no field at all. For example, a DCKR_PROC update with a
  // page count of 0 carries no sample_count.
  if (dataset_path && !dataset_path->empty()) additions["dataset_path"] = *dataset_path;
  if (sample_count && *sample_count != 0) additions["sample_count"] = *sample_count;
  action_.update_status(step_code, status, status_description, additions);
}

std::unique_ptr<platform::Pipeline<Json>> TrainExport::build_pipeline() const {
  const std::string& dataset_id = require_text(dataset_id_, "dataset_id");
  const std::string& dataset_version = require_text(dataset_version_, "dataset_version");
  // Only the video pipelines receive the lower-cased format; the image pipeline gets the format as
  // written in the action.
  const std::string lower_format = lower_case(input_format_);
  if (is_video_format(lower_format)) {
    return get_video_train_export_pipeline(rpc_, dataset_id, dataset_version, lower_format,
                                           local_path_, annotation_writer_);
  }
  return get_train_export_pipeline(rpc_, dataset_id, dataset_version, input_format_, local_path_,
                                   annotation_writer_);
}

void TrainExport::start_processing() {
  try {
    // The backend's batch count is what the next update reports as sample_count.
    const long long page_count =
        platform::get_number_of_dataset_batches(*rpc_, require_text(dataset_id_, "dataset_id"),
                                                require_text(dataset_version_, "dataset_version"));
    update_status("DCKR_PROC", "OK", "Dataset preparation started", std::nullopt, page_count);
    warn_of_earlier_files(local_path_);
    pipeline_ = build_pipeline();
    pipeline_->start();
    pipeline_->wait_to_finish_processing_and_stop();
    update_status("SUCCESS", "SUCCESS", "Dataset Preparation completed");
  } catch (const std::exception& error) {
    const std::string text = loggable_error(error);
    log_error("Error in start_processing: %s", text);
    update_status("FAILED", "FAILED", "Dataset preparation failed: " + text);
    throw;
  }
}

}  // namespace orvane_data_processing::train_export
