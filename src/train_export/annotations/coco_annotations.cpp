/*
 * Produces COCO detection documents from item lists, either as in-memory Json through the
 * get_mscoco_* functions or streamed to disk by write_mscoco_annotation_file. Both paths share
 * for_each_image and for_each_annotation, which walk the items with the same skip rule. Image ids
 * counted in one therefore match the image_id values given by the other. CocoFileWriter buffers
 * text, flushes it to a temporary file every few megabytes and renames the file into place on
 * commit. write_mscoco_annotation_files groups items by set type and writes one file per non-empty
 * split, all sharing one category map.
 */
#include "train_export/annotations/coco_annotations.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "train_export/annotations/bbox_conversion.hpp"
#include "train_export/annotations/file_output.hpp"
#include "train_export/annotations/label_text.hpp"
#include "train_export/annotations/yolo_labels.hpp"
#include "train_export/item_fields.hpp"

namespace odp = orvane_data_processing;

namespace orvane_data_processing::train_export {
namespace {

bool has_image_fields(const Json& item) {
  require_type(item.is_object(), "dataset_item", "a mapping");
  // Only the presence of the three keys is checked here; their values are read or checked later.
  return item.contains("width") && item.contains("height") && item.contains("filename");
}

// width x height of a COCO box, integer when both are integers.
Json box_area(const Json& width, const Json& height) {
  // A non-numeric width or height throws TypeError. The caller's guard catches it, and the
  // annotation is skipped.
  if (!is_numeric(width) || !is_numeric(height)) {
    throw TypeError(std::string("can't multiply ") + width.type_name() + " by " +
                    height.type_name());
  }
  const auto integral = [](const Json& v) { return v.is_number_integer() || v.is_boolean(); };
  // Width 4 and height 5 give the integer 20; 4 and 2.5 give the real 10.0.
  if (integral(width) && integral(height)) {
    const auto as_int = [](const Json& v) {
      return v.is_boolean() ? std::int64_t{v.get<bool>()} : v.get<std::int64_t>();
    };
    return as_int(width) * as_int(height);
  }
  return number_to_float(width, "bbox width") * number_to_float(height, "bbox height");
}

struct ImageRecord {
  std::int64_t id;
  // Refers into the caller's item list, so a record is valid only during the fn call.
  const Json& item;
  std::string file_name;
  std::string date_captured;
};

// Calls fn(ImageRecord) for every item that gets an image entry, ids from 1.
template <typename Fn>
void for_each_image(const ItemList& dataset_items, const CaptureClock& clock, Fn&& fn) {
  log_info("Getting Image file");
  // Only items that pass has_image_fields take an id, so ids have no gaps.
  std::int64_t next_id = 1;
  for (const Json& item : dataset_items) {
    if (!has_image_fields(item)) {
      log_warning("Skipping image with missing required fields: %s", item_label(item));
      if (spdlog::should_log(spdlog::level::debug)) {
        log_debug("Skipped image: %s", items_debug_text({item}));
      }
      continue;
    }
    const Json& filename = item["filename"];
    // A non-text filename throws out of the whole walk; it is not skipped like a missing field.
    require_type(filename.is_string(), "filename", "a str");
    // The clock is called once per image, so each image can get its own capture time.
    fn(ImageRecord{next_id++, item, image_name_of(filename.get_ref<const std::string&>()),
                   clock()});
  }
  log_info("Returning Image file");
}

struct AnnotationRecord {
  std::int64_t id;
  std::int64_t image_id;
  std::int64_t category_id;
  const Json& segmentation;
  Json area;
  const Json& bbox;
};

// Calls fn(AnnotationRecord) for every annotation that gets an entry; ids
// from 1 without gaps, image ids in step with for_each_image.
template <typename Fn>
void for_each_annotation(const ItemList& dataset_items, const CategoryIds& categories_id_map,
                         const std::string& dataset_version, Fn&& fn) {
  // Static, so the reference held in AnnotationRecord stays valid for annotations without a
  // segmentation.
  static const Json no_segmentation = Json::array();
  log_info("Getting Annotation file");
  std::int64_t next_id = 1;
  // image_id advances only for items with image fields, the same rule for_each_image uses, so each
  // annotation points at its image's id.
  std::int64_t image_id = 1;
  for (const Json& item : dataset_items) {
    // No warning here, since for_each_image already logs each skipped item.
    if (!has_image_fields(item)) continue;
    const Json& annotations = image_annotations_ref(item, dataset_version);
    require_type(annotations.is_array(), "annotation", "a list");
    for (const Json& annotation : annotations) {
      // Only reading the annotation is guarded: a failure of `fn` (a write
      // error) is no fault of the annotation and must end the call.
      std::optional<AnnotationRecord> record;
      try {
        require_type(annotation.is_object(), "annotation", "a mapping");
        const Json* category = find_key(annotation, "category");
        // Each early continue skips the annotation before next_id moves, which keeps annotation
        // ids gapless.
        if (category == nullptr || is_empty_value(*category)) continue;
        const auto category_id = categories_id_map.find(*category);
        if (!category_id) continue;
        const Json* bbox = find_key(annotation, "bbox");
        if (bbox == nullptr || is_empty_value(*bbox)) continue;
        require_type(bbox->is_array(), "bbox", "a list");
        // Boxes of any other length are dropped without a log line.
        if (bbox->size() != 4) continue;
        const Json* segmentation = find_key(annotation, "segmentation");
        record.emplace(AnnotationRecord{next_id, image_id, *category_id,
                                        segmentation != nullptr ? *segmentation : no_segmentation,
                                        box_area((*bbox)[2], (*bbox)[3]), *bbox});
      } catch (const std::exception& error) {
        // A malformed annotation, such as a non-mapping or a non-numeric box size, is logged and
        // skipped; the remaining annotations still follow.
        log_error("Error processing annotation: %s", error.what());
        continue;
      }
      // Called outside the try, so a write error from fn propagates instead of being logged as a
      // bad annotation.
      fn(*record);
      ++next_id;
    }
    ++image_id;
  }
  log_info("Returning Annotation file");
}

// An object built member by member: brace lists of pairs copy every value twice.
class ObjectBuilder {
 public:
  // Reserving and emplace_back on object_t imply an insertion-ordered, vector-backed object.
  // Members keep the order they are added in, and add does not check for an existing key, so each
  // key must be added once.
  explicit ObjectBuilder(std::size_t members) : object_(Json::value_t::object) {
    object_.get_ref<Json::object_t&>().reserve(members);
  }
  template <typename Value>
  ObjectBuilder& add(const char* key, Value&& value) {
    object_.get_ref<Json::object_t&>().emplace_back(key, std::forward<Value>(value));
    return *this;
  }
  // Moves the object out; the builder must not be used again afterwards.
  Json take() { return std::move(object_); }

 private:
  Json object_;
};

// Writes the document straight from the items into the indented form that
// dump_json gives the whole document (two blanks per level), so no
// document of a million annotations is built in memory. The text goes to a
// temporary file beside the target, renamed into place once complete.
class CocoFileWriter {
 public:
  explicit CocoFileWriter(const std::string& path)
      : path_(path), temporary_(path + ".part-" + random_hex(8)) {
    file_.reset(std::fopen(temporary_.c_str(), "wb"));
    if (!file_) throw IoError("could not open " + temporary_ + " for writing");
    // The headroom above the flush threshold lets the element that crosses it be appended without
    // a reallocation in most cases.
    out_.reserve(kFlushBytes + (64u << 10));
  }
  // file_ is still held only when commit did not reach its close, for example after a write error
  // or an exception from a walker. The partial temporary file is then deleted.
  ~CocoFileWriter() {
    if (file_) {
      file_.reset();
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }

  void begin_list(const char* key) {
    out_ += "  \"";
    out_ += key;
    out_ += "\": [";
    // Resetting the count lets begin_element tell the first element of this list from the rest.
    count_ = 0;
  }
  // Opens the next element of the current list.
  void begin_element() {
    // The first element opens on a new line without a comma. Later ones give "},\n    {", matching
    // the indented dump of the whole document.
    out_ += count_++ == 0 ? "\n    {\n" : ",\n    {\n";
    first_member_ = true;
  }
  void member(const char* key, const Json& value) {
    out_ += first_member_ ? "      \"" : ",\n      \"";
    first_member_ = false;
    out_ += key;
    out_ += "\": ";
    // Scalars and empty containers print inline, as "[]" or "{}", just as an indented dump prints
    // them.
    if (!value.is_structured() || value.empty()) {
      dump_json_to(out_, value);
      return;
    }
    // Nested lists are indented three levels deeper than the file's top.
    scratch_.clear();
    // The value is dumped from column zero; every line break is then followed by six blanks. [1,
    // 2] becomes "[\n        1,\n        2\n      ]", which lines up under its member.
    dump_json_to(scratch_, value, JsonWriteOptions{.indent = 2});
    std::size_t start = 0;
    for (auto end = scratch_.find('\n'); end != std::string::npos;
         start = end + 1, end = scratch_.find('\n', start)) {
      out_.append(scratch_, start, end + 1 - start);
      out_ += "      ";
    }
    out_.append(scratch_, start);
  }
  void end_element() {
    out_ += "\n    }";
    flush_if_full();
  }
  void end_list(bool last) {
    // An empty list closes on the same line as "[]", matching dump_json.
    out_ += count_ == 0 ? "]" : "\n  ]";
    out_ += last ? "\n" : ",\n";
  }
  void raw(std::string_view text) { out_ += text; }

  void commit() {
    flush();
    // The handle is released before fclose so the destructor cannot close it a second time. The
    // fclose result reports buffered data that failed to reach the disk.
    if (std::fclose(file_.release()) != 0) throw IoError("could not write " + temporary_);
    std::error_code error;
    std::filesystem::rename(temporary_, path_, error);
    if (error) {
      // The error code is reused for the removal; the exception reports the failed rename.
      std::filesystem::remove(temporary_, error);
      throw IoError("could not move " + temporary_ + " to " + path_);
    }
  }

 private:
  // 4 MiB of text is collected before each write to the file.
  static constexpr std::size_t kFlushBytes = 4u << 20;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void flush_if_full() {
    if (out_.size() >= kFlushBytes) flush();
  }
  void flush() {
    // A short write throws, leaving the buffer uncleared; the destructor then deletes the
    // temporary file.
    if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_.get()) != out_.size()) {
      throw IoError("could not write " + temporary_);
    }
    out_.clear();
  }

  std::string path_;
  std::string temporary_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string out_;
  std::string scratch_;
  std::size_t count_ = 0;
  bool first_member_ = true;
};

}  // namespace

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a caller-owned tm, so calls from several threads do not share static
  // storage.
  localtime_r(&now, &local);
  std::array<char, 32> text{};
  // The formatted text "YYYY-MM-DD HH:MM:SS" is 19 characters, which fits the 32-byte buffer.
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return text.data();
}

Json get_mscoco_images(const ItemList& dataset_items, const CaptureClock& clock) {
  Json images = Json::array();
  for_each_image(dataset_items, clock, [&](const ImageRecord& image) {
    // The reserved member count of 5 matches the five add calls.
    images.push_back(ObjectBuilder(5)
                         .add("id", image.id)
                         .add("width", image.item["width"])
                         .add("height", image.item["height"])
                         .add("file_name", image.file_name)
                         .add("date_captured", image.date_captured)
                         .take());
  });
  return images;
}

Json get_mscoco_annotations(const ItemList& dataset_items, const CategoryIds& categories_id_map,
                            const std::string& dataset_version) {
  Json entries = Json::array();
  for_each_annotation(dataset_items, categories_id_map, dataset_version,
                      [&](const AnnotationRecord& annotation) {
                        // The members are added in the same order as the streamed writer writes
                        // them, so both paths produce the same key order.
                        entries.push_back(ObjectBuilder(7)
                                              .add("id", annotation.id)
                                              .add("image_id", annotation.image_id)
                                              .add("category_id", annotation.category_id)
                                              .add("segmentation", annotation.segmentation)
                                              .add("area", annotation.area)
                                              .add("bbox", annotation.bbox)
                                              .add("iscrowd", 0)
                                              .take());
                      });
  return entries;
}

Json get_mscoco_categories(const CategoryIds& categories_id_map) {
  Json categories = Json::array();
  // Categories appear in entry order, which is the order they were inserted into the map.
  for (const auto& [name, id] : categories_id_map.entries()) {
    categories.push_back(
        ObjectBuilder(3).add("id", id).add("name", name).add("supercategory", "").take());
  }
  return categories;
}

void write_mscoco_annotation_file(const ItemList& dataset_items,
                                  const CategoryIds& categories_id_map,
                                  const std::string& ann_json_path,
                                  const std::string& dataset_version, const CaptureClock& clock) {
  log_info("Writing Annotation file");
  const std::string folder = path_dirname(ann_json_path);
  // path_dirname gives an empty folder for a bare file name; the file then goes to the current
  // directory with no folder created.
  if (!folder.empty()) make_dirs(folder);
  CocoFileWriter writer(ann_json_path);
  // info and licenses are always written empty, ahead of the three lists.
  writer.raw("{\n  \"info\": {},\n  \"licenses\": [],\n");

  writer.begin_list("images");
  for_each_image(dataset_items, clock, [&](const ImageRecord& image) {
    writer.begin_element();
    writer.member("id", image.id);
    writer.member("width", image.item["width"]);
    writer.member("height", image.item["height"]);
    writer.member("file_name", image.file_name);
    writer.member("date_captured", image.date_captured);
    writer.end_element();
  });
  // false adds a comma after the list; only the last list, categories, passes true.
  writer.end_list(false);

  writer.begin_list("annotations");
  for_each_annotation(dataset_items, categories_id_map, dataset_version,
                      [&](const AnnotationRecord& annotation) {
                        writer.begin_element();
                        writer.member("id", annotation.id);
                        writer.member("image_id", annotation.image_id);
                        writer.member("category_id", annotation.category_id);
                        writer.member("segmentation", annotation.segmentation);
                        writer.member("area", annotation.area);
                        writer.member("bbox", annotation.bbox);
                        writer.member("iscrowd", 0);
                        writer.end_element();
                      });
  writer.end_list(false);

  writer.begin_list("categories");
  for (const auto& [name, id] : categories_id_map.entries()) {
    writer.begin_element();
    writer.member("id", id);
    writer.member("name", name);
    writer.member("supercategory", "");
    writer.end_element();
  }
  writer.end_list(true);
  writer.raw("}");
  // Nothing reaches ann_json_path until this point. An exception earlier leaves any existing file
  // untouched and the partial one deleted by the writer's destructor.
  writer.commit();
  log_info("Writing Annotation file complete");
}

void write_mscoco_annotation_files(const std::string& local_path, const ItemList& dataset_items,
                                   const std::string& dataset_version, const CaptureClock& clock) {
  make_dirs(local_path + "/annotations");
  const std::array<const char*, 3> splits{"train", "test", "val"};
  std::array<ItemList, 3> split_items;
  for (std::size_t s = 0; s < splits.size(); ++s) {
    for (const Json& item : dataset_items) {
      // Items whose set type is none of the three names are left out of every file.
      if (get_item_set_type(item, dataset_version) == splits[s]) split_items[s].emplace_back(item);
    }
  }
  // Categories are taken over all items, numbered from 1, so every split's file lists the same
  // categories, including ones unused in that split.
  const CategoryIds categories = get_categories_id_map(dataset_items, 1, dataset_version);
  for (std::size_t s = 0; s < splits.size(); ++s) {
    // A split without items produces no file; an old file of that name is left as it is.
    if (split_items[s].empty()) continue;
    log_info("Creating mscoco %s.json", splits[s]);
    write_mscoco_annotation_file(split_items[s], categories,
                                 local_path + "/annotations/" + splits[s] + ".json",
                                 dataset_version, clock);
    log_info("Created mscoco %s.json", splits[s]);
  }
}

}  // namespace orvane_data_processing::train_export
