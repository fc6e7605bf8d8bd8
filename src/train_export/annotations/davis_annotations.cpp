/*
 * Writes YOLO label files, per-split name lists and data.yaml for items whose annotations are
 * keyed by frame. It makes three passes over the items. check_splits only prints categories seen
 * in more than one split; collect_classes numbers the distinct text categories. LabelWriter then
 * turns each frame's annotations into label lines and records which label names each split
 * received. LabelWriter keeps two pieces of state across items: the label files already created in
 * this run and the split lists, which write_split_lists sorts and de-duplicates at the end.
 */
#include "train_export/annotations/davis_annotations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/errors.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/text_form.hpp"
#include "train_export/annotations/bbox_conversion.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/label_text.hpp"
#include "train_export/annotations/record_fields.hpp"
#include "train_export/annotations/yaml_scalar.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

// Frame size used when an item's width or height is absent or zero.
constexpr std::int64_t kDefaultWidth = 366;
constexpr std::int64_t kDefaultHeight = 220;

// A member that is absent or null gives the empty value of its kind.
const Json& member_or(const Json& object, const char* key, const Json& fallback) {
  require_type(object.is_object(), "record", "a mapping");
  const Json* value = find_key(object, key);
  // A null member is treated like a missing one and gives the fallback.
  if (value == nullptr || value->is_null()) return fallback;
  return *value;
}

const Json& list_member(const Json& object, const char* key) {
  // Static, so the returned reference outlives the call.
  static const Json empty = Json::array();
  const Json& value = member_or(object, key, empty);
  require_type(value.is_array(), key, "a list");
  return value;
}

const Json& map_member(const Json& object, const char* key) {
  static const Json empty = Json::object();
  const Json& value = member_or(object, key, empty);
  require_type(value.is_object(), key, "a mapping");
  return value;
}

Json category_of(const Json& annotation) {
  require_type(annotation.is_object(), "annotation", "a mapping");
  // A missing category gives null, which callers treat as empty.
  return annotation.value("category", Json());
}

// The annotations of one frame; a single annotation object counts as a list of one.
std::vector<const Json*> frame_annotations(const Json& frame) {
  // The returned pointers refer into `frame`, so the frame must outlive the vector.
  if (frame.is_object()) return {&frame};
  if (frame.is_null()) return {};
  require_type(frame.is_array(), "frame annotations", "a list");
  std::vector<const Json*> annotations;
  annotations.reserve(frame.size());
  for (const Json& annotation : frame) annotations.push_back(&annotation);
  return annotations;
}

// Frame size of an item: absent or 0 gives the default; other values stay.
Json frame_size(const Json& item, const char* key, std::int64_t fallback) {
  const Json value = item.value(key, Json(fallback));
  // Only numeric values are replaced. A non-numeric size is kept, later fails in compare_size, and
  // the box is skipped.
  if (is_numeric(value) && is_empty_value(value)) return fallback;
  return value;
}

double compare_size(const Json& size) {
  return number_to_float(size, "frame size");
}

// Prints a category met in more than one split (a hint that the split may
// leak frames), once per new split.
void check_splits(const ItemList& items, const std::string& dataset_version) {
  std::map<std::string, std::vector<std::string>> splits_of_category;
  for (const Json& item : items) {
    for (const Json& entry : list_member(item, "annotationInfo")) {
      // The warning is printed once for each entry of the wrong version, not once per item.
      if (!version_matches(entry, dataset_version)) {
        log_warning("Skipping annotation - version mismatch");
        continue;
      }
      const Json split = entry.value("itemSetType", Json());
      log_debug("Processing split type while writing label annotation files: %s", to_text(split));
      for (const auto& [frame_key, frame] : map_member(entry, "frames").items()) {
        for (const Json* annotation : frame_annotations(frame)) {
          const Json category = category_of(*annotation);
          if (is_empty_value(category)) continue;
          auto& splits = splits_of_category[to_text(category)];
          const std::string split_text = to_repr(split);
          // Each split is recorded once per category, and printing starts with the second. A
          // category seen in three splits is printed twice, first with two splits and then with
          // three.
          if (std::find(splits.begin(), splits.end(), split_text) != splits.end()) continue;
          splits.push_back(split_text);
          if (splits.size() > 1) {
            fmt::print("Category '{}' found in multiple splits: {{{}}}\n", to_text(category),
                       fmt::join(splits, ", "));
            // Flushed at once so the line is not held back in stdout's buffer.
            std::fflush(stdout);
          }
        }
      }
    }
  }
}

// Class ids in code-point order of the category names.
std::map<std::string, std::int64_t> collect_classes(const ItemList& items,
                                                    const std::string& dataset_version) {
  std::set<std::string> names;
  for (const Json& item : items) {
    for (const Json& entry : list_member(item, "annotationInfo")) {
      if (!version_matches(entry, dataset_version)) continue;
      for (const auto& [frame_key, frame] : map_member(entry, "frames").items()) {
        for (const Json* annotation : frame_annotations(frame)) {
          const Json category = category_of(*annotation);
          // Only non-empty texts become classes; annotations with other categories are later
          // skipped as invalid.
          if (category.is_string() && !is_empty_value(category))
            names.insert(category.get<std::string>());
        }
      }
    }
  }
  std::map<std::string, std::int64_t> classes;
  for (const std::string& name : names) {
    // Ids start at 0 in std::set byte order: {"dog", "cat", "Zebra"} gives Zebra 0, cat 1, dog 2,
    // because capitals sort first.
    classes.emplace(name, static_cast<std::int64_t>(classes.size()));
  }
  return classes;
}

struct FrameAnnotations {
  // The split is copied per frame; the annotations are referenced in place inside the item.
  Json split;
  const Json* annotations;
};

class LabelWriter {
 public:
  LabelWriter(std::string local_path, const std::map<std::string, std::int64_t>& classes)
      : local_path_(std::move(local_path)), classes_(classes) {}

  void write_item(const Json& item, const std::string& dataset_version) {
    std::unordered_map<std::string, FrameAnnotations> annotated_frames;
    for (const Json& entry : list_member(item, "annotationInfo")) {
      if (!version_matches(entry, dataset_version)) continue;
      const Json split = entry.value("itemSetType", Json());
      for (const auto& [frame_key, frame] : map_member(entry, "frames").items()) {
        // A later entry with the same frame key replaces the earlier one, so only the last
        // matching entry's split and annotations apply to that frame.
        annotated_frames.insert_or_assign(frame_key, FrameAnnotations{split, &frame});
      }
    }
    // Frame files of every fileInfo entry; a repeated key keeps its first
    // place and takes the later entry.
    std::vector<std::string> frame_order;
    std::unordered_map<std::string, const Json*> frame_files;
    for (const Json& file_info : list_member(item, "fileInfo")) {
      for (const auto& [frame_key, frame_file] : map_member(file_info, "frames").items()) {
        // second is true only for a new key, so a repeated key keeps its first position in
        // frame_order.
        if (frame_files.insert_or_assign(frame_key, &frame_file).second) {
          frame_order.push_back(frame_key);
        }
      }
    }
    const Json width = frame_size(item, "width", kDefaultWidth);
    const Json height = frame_size(item, "height", kDefaultHeight);
    for (const std::string& frame_key : frame_order) {
      // at cannot throw, because every key in frame_order was inserted into frame_files.
      const Json filename = member_or(*frame_files.at(frame_key), "filename", Json());
      if (is_empty_value(filename)) continue;
      require_type(filename.is_string(), "filename", "a str");
      const auto found = annotated_frames.find(frame_key);
      // A frame that has a file but no annotations gets no label file.
      if (found == annotated_frames.end()) continue;
      const std::vector<const Json*> annotations = frame_annotations(*found->second.annotations);
      if (annotations.empty()) continue;
      // "clips/a/00012.jpg" gives the stem "00012".
      const std::string stem = path_stem(path_basename(filename.get<std::string>()));
      for (const Json* annotation : annotations) {
        write_annotation(*annotation, found->second.split, stem, width, height);
      }
    }
  }

  const std::vector<std::pair<std::string, std::vector<std::string>>>& split_lists() const {
    return split_lists_;
  }

 private:
  void write_annotation(const Json& annotation, const Json& split, const std::string& stem,
                        const Json& width, const Json& height) {
    const Json category = category_of(annotation);
    const auto class_entry =
        category.is_string() ? classes_.find(category.get<std::string>()) : classes_.end();
    if (is_empty_value(category) || class_entry == classes_.end()) {
      log_warning("Skipping annotation - invalid category: %s", to_text(category));
      return;
    }
    // Stem "00012" and category "cat" give "00012_cat.txt", so there is one file per frame and
    // category.
    const std::string label_name = stem + "_" + class_entry->first + ".txt";
    // A split that is not text, or a name unfit for a path component, skips the annotation before
    // any file is touched.
    if (!split.is_string() || !is_safe_component(split.get<std::string>()) ||
        !is_safe_component(label_name)) {
      log_warning("Skipping annotation - unsafe label path: %s/%s", to_text(split), label_name);
      return;
    }
    const std::string split_name = split.get<std::string>();
    // The file is created before the lines are known. An annotation whose box is then rejected
    // leaves an empty label file that is not added to the split list.
    const std::string label_path = open_label(split_name, label_name);

    static const Json empty_list = Json::array();
    const Json& segmentation = member_or(annotation, "segmentation", empty_list);
    const Json& bbox = member_or(annotation, "bbox", empty_list);
    std::string lines;
    // The box is used only when there is no segmentation and the box has four entries. Otherwise a
    // segmentation gives polygon lines, and a box of another length alone gives no line but is
    // still listed.
    if (is_empty_value(segmentation) && bbox.is_array() && bbox.size() == 4) {
      if (!box_line(lines, class_entry->second, bbox, stem, width, height)) return;
    } else if (!is_empty_value(segmentation)) {
      polygon_lines(lines, class_entry->second, segmentation, stem, width, height);
    }
    if (!lines.empty()) append_text_file(label_path, lines);
    add_to_split_list(split_name, label_name);
  }

  // Creates the label file on its first use in this export (replacing an
  // older one); later annotations of the same frame and category append.
  std::string open_label(const std::string& split, const std::string& label_name) {
    const std::string folder = safe_join(local_path_, {"labels", split});
    const std::string path = safe_join(folder, {label_name});
    // Only the first use of a path in this run creates its folder and truncates the file; later
    // uses append to it.
    if (opened_labels_.insert(path).second) {
      make_dirs(folder);
      write_text_file(path, "");
    }
    return path;
  }

  // Returns false when the annotation ends without a line.
  bool box_line(std::string& lines, std::int64_t class_id, const Json& bbox,
                const std::string& stem, const Json& width, const Json& height) {
    try {
      // A non-numeric size throws here and is caught below, so the annotation is logged and
      // skipped.
      if (compare_size(width) <= 0 || compare_size(height) <= 0) {
        log_warning("Invalid image dimensions for %s: %sx%s", stem, to_text(width),
                    to_text(height));
        return false;
      }
      const Json yolo = detect_and_convert_bbox_format(width, height, bbox);
      if (yolo.size() != 4) throw ValueError("box conversion did not give four values");
      std::array<double, 4> values{};
      for (std::size_t i = 0; i < 4; ++i) values[i] = number_to_float(yolo[i], "box value");
      // The negated test also catches NaN. Out-of-range values are warned about, clamped and still
      // written.
      if (std::any_of(values.begin(), values.end(), [](double v) { return !(v >= 0 && v <= 1); })) {
        log_warning("Normalized bbox out of bounds for %s: center=(%.3f, %.3f), size=(%.3f, %.3f)",
                    stem, values[0], values[1], values[2], values[3]);
        for (double& value : values) value = clamp_unit(value);
      }
      lines += std::to_string(class_id);
      for (const double value : values) lines += " " + fixed6(value);
      lines += "\n";
      return true;
    } catch (const std::exception& error) {
      log_error("Error converting bbox for %s: %s", stem, error.what());
      log_debug("bbox=%s, img_size=(%s, %s)", to_text(bbox), to_text(width), to_text(height));
      return false;
    }
  }

  void polygon_lines(std::string& lines, std::int64_t class_id, const Json& segmentation,
                     const std::string& stem, const Json& width, const Json& height) {
    // Text or mapping segmentations produce no lines and no log entry.
    if (segmentation.is_string() || segmentation.is_object()) return;
    require_type(segmentation.is_array(), "segmentation", "a list");
    for (const Json& polygon : segmentation) {
      try {
        require_type(polygon.is_array(), "polygon", "a list");
        // Fewer than four numbers means fewer than two points, so the polygon is skipped.
        if (polygon.size() < 4) continue;
        std::string line;
        // Numbers are read in pairs, and an odd trailing value is ignored: [10, 20, 30, 40, 50]
        // gives two points.
        for (std::size_t i = 0; i + 1 < polygon.size(); i += 2) {
          // Each coordinate is divided by the frame size and clamped, so a point outside the frame
          // lands on its edge.
          const double x = clamp_unit(to_float(polygon[i]) / number_to_float(width, "width"));
          const double y = clamp_unit(to_float(polygon[i + 1]) / number_to_float(height, "height"));
          line += " " + fixed6(x) + " " + fixed6(y);
        }
        if (!line.empty()) lines += std::to_string(class_id) + line + "\n";
      } catch (const std::exception& error) {
        // Only the faulty polygon is dropped; the other polygons of the same annotation are still
        // written.
        log_error("Error processing segmentation for %s: %s", stem, error.what());
      }
    }
  }

  void add_to_split_list(const std::string& split, const std::string& label_name) {
    // A linear search keeps splits in the order they were first used.
    auto list = std::find_if(split_lists_.begin(), split_lists_.end(),
                             [&](const auto& entry) { return entry.first == split; });
    if (list == split_lists_.end()) {
      split_lists_.emplace_back(split, std::vector<std::string>{});
      list = std::prev(split_lists_.end());
    }
    list->second.push_back(label_name);
  }

  std::string local_path_;
  const std::map<std::string, std::int64_t>& classes_;
  std::unordered_set<std::string> opened_labels_;
  std::vector<std::pair<std::string, std::vector<std::string>>> split_lists_;
};

void write_split_lists(const std::string& local_path,
                       const std::vector<std::pair<std::string, std::vector<std::string>>>& lists) {
  for (const auto& [split, names] : lists) {
    // A label name is added once per annotation, so repeats are removed here. The logged count is
    // of names before repeats were removed.
    std::vector<std::string> distinct = names;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::string content;
    for (const std::string& name : distinct) content += name + "\n";
    // ImageSets/<split>.txt is replaced on every run.
    write_text_file(safe_join(local_path, {"ImageSets", split + ".txt"}), content);
    log_info("Saved split file for %s with %d entries", split, names.size());
  }
}

void write_davis_data_yaml(const std::string& path,
                           const std::map<std::string, std::int64_t>& classes) {
  // Sorting by id writes the names in class-id order.
  std::vector<std::pair<std::int64_t, std::string>> by_id;
  for (const auto& [name, id] : classes) by_id.emplace_back(id, name);
  std::sort(by_id.begin(), by_id.end());
  // The three image paths are fixed, whatever splits the items use.
  std::string document = "train: images/train\nval: images/val\ntest: images/test\n\nnames:\n";
  for (const auto& [id, name] : by_id) {
    document += "  " + std::to_string(id) + ": " + yaml_scalar(name) + "\n";
  }
  write_text_file(path, document);
  log_info("Wrote data.yaml at %s", path);
  if (spdlog::should_log(spdlog::level::debug)) {
    log_debug("Contents of data.yaml:\n%s", read_text_file(path));
  }
}

}  // namespace

void write_davis_yolo_annotations(const std::string& local_path, const ItemList& dataset_items,
                                  const std::string& dataset_version) {
  if (spdlog::should_log(spdlog::level::debug)) {
    log_debug("dataset_items: %s", items_debug_text(dataset_items));
  }
  check_splits(dataset_items, dataset_version);
  // The three usual label folders are created up front; other split names get their folder when
  // their first label opens.
  for (const char* folder : {"labels/train", "labels/val", "labels/test", "ImageSets"}) {
    make_dirs(local_path + "/" + folder);
  }
  const auto classes = collect_classes(dataset_items, dataset_version);
  Json class_map = Json::object();
  for (const auto& [name, id] : classes) class_map[name] = id;
  log_info("Categories collected: %s", to_text(class_map));

  LabelWriter writer(local_path, classes);
  // One writer serves all items, so label files and split lists build up across items before the
  // lists are written.
  for (const Json& item : dataset_items) writer.write_item(item, dataset_version);
  write_split_lists(local_path, writer.split_lists());
  write_davis_data_yaml(local_path + "/data.yaml", classes);
}

}  // namespace orvane_data_processing::train_export
