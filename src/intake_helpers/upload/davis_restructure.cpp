/*
 * Restructures a DAVIS folder in stages. read_categories gathers category names, and plan_category
 * fills a NewStructure plan by shuffling each category's segments over the splits. build_new_tree
 * copies the planned files into a temporary tree, and back_up copies the original folder beside
 * itself. Last, replace_content clears the folder and copies the tree in, restoring from the
 * backup on failure. Planning and building touch only the temporary tree, so an error in them
 * leaves the dataset folder unchanged.
 */
#include "intake_helpers/upload/davis_restructure.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/errors.hpp"
#include "core/ids.hpp"
#include "core/json.hpp"
#include "core/logging.hpp"
#include "core/paths.hpp"
#include "core/random.hpp"
#include "core/text_form.hpp"
#include "intake_helpers/upload/file_operations.hpp"

namespace odp = orvane_data_processing;
namespace fs = std::filesystem;

namespace orvane_data_processing::intake_helpers {
namespace {

// The order of these arrays fixes the indices used in NewStructure and in log_statistics: split 0
// is train, 1 test, 2 val; type 0 is images, 1 masks.
constexpr std::array<const char*, 3> kSplits{"train", "test", "val"};
constexpr std::array<const char*, 2> kDataTypes{"JPEGImages", "Annotations"};
// Frames per segment once a category has at least this many; smaller categories use a tenth of
// their frame count, at least one.
constexpr std::size_t kSegmentSize = 16;

using Segment = std::vector<std::string>;
// data type index -> split index -> category -> file names
using NewStructure = std::array<std::array<std::map<std::string, std::vector<std::string>>, 3>, 2>;

// Trailing slashes go, but a lone "/" is kept, so "data/set//" becomes "data/set" and "/" still
// reaches the refusal check.
std::string strip_trailing_separators(const std::string& path) {
  std::string stripped = path;
  while (stripped.size() > 1 && stripped.back() == '/') stripped.pop_back();
  return stripped;
}

// The folder as the file operations name it. A path with "." or ".." steps
// may name the folder through a folder inside it ("set/sub/..") that the
// clearing step removes, and "<path>_backup" would then lie inside the folder
// too: such a path is resolved first. Other paths are used as given.
fs::path working_path_for(const std::string& base_text) {
  // Only whole "." or ".." components count, so a name such as "..data" is used as given.
  for (const fs::path& step : fs::path(base_text)) {
    if (step == "." || step == "..") return fs::canonical(base_text);
  }
  return fs::path(base_text);
}

std::string trim(const std::string& text) {
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  const auto first = std::find_if(text.begin(), text.end(), not_space);
  const auto last = std::find_if(text.rbegin(), text.rend(), not_space).base();
  // For all-space text the forward search ends past the backward one, which yields an empty name
  // that read_categories skips.
  return first < last ? std::string(first, last) : std::string();
}

std::vector<std::string> sorted_entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes category order and tree entry order independent of directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

// The layout this function leaves behind: JPEGImages and Annotations each
// holding a folder per split. Whatever else lies beside them (.DS_Store, a
// README, the annotations.zip written into the folder) does not matter.
bool is_already_restructured(const fs::path& base) {
  for (const char* data_type : kDataTypes) {
    for (const char* split : kSplits) {
      // Missing any of the six split folders means the folder still needs restructuring.
      if (!fs::is_directory(base / data_type / split)) return false;
    }
  }
  return true;
}

std::vector<std::string> read_categories(const fs::path& base) {
  std::vector<std::string> categories;
  std::set<std::string> seen;
  // Names keep their first-seen order: Annotations subfolders in sorted order, then new names from
  // the train, test and val lists in that order.
  const auto add = [&](const std::string& name) {
    if (seen.insert(name).second) categories.push_back(name);
  };
  const fs::path annotations = base / "Annotations";
  if (fs::exists(annotations)) {
    for (const std::string& name : sorted_entry_names(annotations)) {
      if (fs::is_directory(annotations / name)) add(name);
    }
  }
  for (const char* list_name : {"train.txt", "test.txt", "val.txt"}) {
    const fs::path list_path = base / "ImageSets" / list_name;
    if (!fs::exists(list_path)) continue;
    std::ifstream list(list_path);
    // A missing list file is skipped, but one that exists and cannot be opened, or fails mid-read
    // (bad() below), stops the run.
    if (!list) throw odp::IoError("cannot read '" + list_path.string() + "'");
    std::string line;
    while (std::getline(list, line)) {
      const std::string name = trim(line);
      if (name.empty()) continue;
      // Listed names are joined into paths below base, so one that fails is_safe_component is
      // skipped with a warning.
      if (!odp::is_safe_component(name)) {
        odp::log_warning("Skipping category %s of %s: not a folder name", odp::to_repr(Json(name)),
                         list_path.string());
        continue;
      }
      add(name);
    }
    if (list.bad()) throw odp::IoError("cannot read '" + list_path.string() + "'");
  }
  return categories;
}

std::set<std::string> stems_with_suffixes(const fs::path& folder,
                                          std::initializer_list<std::string_view> suffixes) {
  std::set<std::string> stems;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    for (std::string_view suffix : suffixes) {
      if (name.ends_with(suffix)) {
        // The stem drops only the last extension, so "00001.jpg" and "00001.png" both give "00001"
        // and can be matched across the two folders.
        stems.insert(odp::path_splitext(name).first);
        break;
      }
    }
  }
  return stems;
}

// Splits a category's frames into segments and deals them to the splits.
void plan_category(const fs::path& base, const std::string& category, NewStructure& plan) {
  odp::log_info("Processing category: %s", category);
  const fs::path masks_folder = base / "Annotations" / category;
  const fs::path images_folder = base / "JPEGImages" / category;
  // The category gets no planned files here, but build_new_tree still creates its empty folders in
  // every split.
  if (!fs::exists(masks_folder) || !fs::exists(images_folder)) {
    odp::log_warning(
        "Warning: Category %s not found in both Annotations and JPEGImages. Creating empty "
        "directories.",
        category);
    return;
  }
  const std::set<std::string> masks = stems_with_suffixes(masks_folder, {".png"});
  const std::set<std::string> images = stems_with_suffixes(images_folder, {".jpg", ".jpeg"});
  std::vector<std::string> common_frames;
  // Both sets are sorted, so the intersection is the sorted list of frames that have both a mask
  // and an image, and each segment below holds consecutive frames.
  std::set_intersection(masks.begin(), masks.end(), images.begin(), images.end(),
                        std::back_inserter(common_frames));
  if (common_frames.empty()) {
    odp::log_warning("Warning: No matching frames found for category %s.", category);
    return;
  }

  const std::size_t frame_count = common_frames.size();
  std::size_t segment_size = kSegmentSize;
  if (frame_count < kSegmentSize) {
    // Example: 12 frames give 12 / 10 = 1, so 12 one-frame segments. 5 frames give 0, raised to 1.
    // 25 frames keep 16 and form segments of 16 and 9.
    segment_size = std::max<std::size_t>(frame_count / 10, 1);
    odp::log_info("Adjusting segment size to %d for category %s with %d frames", segment_size,
                  category, frame_count);
  }
  std::vector<Segment> segments;
  for (std::size_t start = 0; start < frame_count; start += segment_size) {
    const std::size_t end = std::min(start + segment_size, frame_count);
    segments.emplace_back(common_frames.begin() + static_cast<std::ptrdiff_t>(start),
                          common_frames.begin() + static_cast<std::ptrdiff_t>(end));
  }
  odp::log_info("Created %d segments for category %s", segments.size(), category);
  odp::random_source().with_engine(
      [&](auto& engine) { std::shuffle(segments.begin(), segments.end(), engine); });

  const std::size_t total = segments.size();
  // Train gets 80% and test 10% of the segments, both rounded up; val gets the rest. Example: 7
  // segments give train (28+4)/5 = 6, test (7+9)/10 = 1, val 0.
  const std::size_t train_count = (4 * total + 4) / 5;
  const std::size_t test_count = (total + 9) / 10;
  std::array<std::vector<Segment>, 3> split_segments;
  for (std::size_t i = 0; i < total; ++i) {
    const std::size_t split = i < train_count ? 0 : (i < train_count + test_count ? 1 : 2);
    split_segments[split].push_back(std::move(segments[i]));
  }
  // Test, then val, each take the last train segment when empty and train has one left. In the
  // 7-segment example val takes one, giving 5/1/1.
  for (std::size_t split = 1; split < 3; ++split) {
    if (split_segments[split].empty() && !split_segments[0].empty()) {
      split_segments[split].push_back(std::move(split_segments[0].back()));
      split_segments[0].pop_back();
    }
  }

  for (std::size_t split = 0; split < 3; ++split) {
    auto& images_list = plan[0][split][category];
    auto& masks_list = plan[1][split][category];
    for (const Segment& segment : split_segments[split]) {
      for (const std::string& stem : segment) {
        // The stem lost its image extension, so it is looked up again with ".jpg" preferred. Masks
        // are always ".png" because their stems came only from ".png" files.
        if (fs::exists(images_folder / (stem + ".jpg"))) {
          images_list.push_back(stem + ".jpg");
        } else if (fs::exists(images_folder / (stem + ".jpeg"))) {
          images_list.push_back(stem + ".jpeg");
        }
        masks_list.push_back(stem + ".png");
      }
    }
  }
}

// The stream is closed before the check so that a failed flush on close also counts as a write
// error.
void write_text_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw odp::IoError("cannot write '" + path.string() + "'");
}

void build_new_tree(const fs::path& base, const fs::path& tree,
                    const std::vector<std::string>& categories, const NewStructure& plan) {
  // Folders are created for every category in every split even when nothing is planned, so each
  // split holds the same categories.
  for (std::size_t type = 0; type < kDataTypes.size(); ++type) {
    for (std::size_t split = 0; split < kSplits.size(); ++split) {
      for (const std::string& category : categories) {
        const fs::path target = tree / kDataTypes[type] / kSplits[split] / category;
        fs::create_directories(target);
        const auto files = plan[type][split].find(category);
        if (files == plan[type][split].end()) continue;
        for (const std::string& file_name : files->second) {
          const fs::path source = base / kDataTypes[type] / category / file_name;
          // A file that is gone since planning is skipped with a log line rather than ending the
          // run.
          if (!fs::exists(source)) {
            odp::log_info("Warning: File not found: %s", source.string());
            continue;
          }
          copy_file_with_metadata(source, target / file_name);
        }
      }
    }
  }
  fs::create_directories(tree / "ImageSets");
  // Every split's list file gets the same full category list, one per line, with no trailing
  // newline.
  std::string list;
  for (const std::string& category : categories) {
    if (!list.empty()) list += '\n';
    list += category;
  }
  for (const char* split : kSplits) {
    write_text_file(tree / "ImageSets" / (std::string(split) + ".txt"), list);
  }
}

// Copies the folder to its backup path; an earlier backup is replaced only
// once the new copy is complete.
void back_up(const fs::path& base, const fs::path& backup) {
  // The random suffix keeps this copy apart from any other folder beside the backup.
  const fs::path partial = backup.string() + ".partial-" + odp::random_hex(8);
  try {
    copy_tree_with_metadata(base, partial);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    throw;
  }
  // A rename onto an existing non-empty folder fails, so the old backup is removed only now, after
  // the new copy succeeded.
  if (fs::exists(backup)) fs::remove_all(backup);
  fs::rename(partial, backup);
}

void copy_entry(const fs::path& source, const fs::path& target) {
  if (fs::is_directory(source)) {
    copy_tree_with_metadata(source, target);
  } else {
    copy_file_with_metadata(source, target);
  }
}

void replace_content(const fs::path& base, const fs::path& tree, const fs::path& backup,
                     const detail::BeforeRefillEntry& before_refill_entry) {
  try {
    // Clearing sits inside the try, so a failure while clearing also restores from the backup.
    clear_folder(base);
    for (const std::string& name : sorted_entry_names(tree)) {
      // The hook sees each name before its copy; an exception it throws takes the restore path
      // like any copy failure.
      if (before_refill_entry) before_refill_entry(name);
      copy_entry(tree / name, base / name);
    }
  } catch (const std::exception& error) {
    odp::log_error("Restructuring of %s failed (%s); restoring its content from %s", base.string(),
                   error.what(), backup.string());
    try {
      // Partial copies are cleared first because copy_file_with_metadata refuses existing
      // destinations.
      clear_folder(base);
      copy_tree_with_metadata(backup, base);
    } catch (const std::exception& restore_error) {
      odp::log_error("Could not restore %s: %s; its previous content is in %s", base.string(),
                     restore_error.what(), backup.string());
    }
    // The first error is rethrown even after a good restore; a failed restore is only logged so it
    // does not hide that error.
    throw;
  }
}

// Counts only the image lists (type 0), one entry per frame that has an image file.
std::size_t planned_frames(const NewStructure& plan) {
  std::size_t frames = 0;
  for (const auto& split : plan[0]) {
    for (const auto& [category, files] : split) frames += files.size();
  }
  return frames;
}

void log_statistics(const std::vector<std::string>& categories, const NewStructure& plan) {
  odp::log_info("\nRestructured Dataset Statistics:");
  constexpr std::array<const char*, 3> kTitles{"Train", "Test", "Val"};
  for (std::size_t split = 0; split < kSplits.size(); ++split) {
    std::size_t frames = 0;
    for (const auto& [category, files] : plan[0][split]) frames += files.size();
    // The category count is the same for every split, since build_new_tree gives every category a
    // folder in each.
    odp::log_info("  %s: %d categories, %d frames", kTitles[split], categories.size(), frames);
  }
}

}  // namespace

void restructure_davis_dataset(const std::string& base_path) {
  detail::restructure_davis_dataset(base_path, nullptr);
}

void detail::restructure_davis_dataset(const std::string& base_path,
                                       const BeforeRefillEntry& before_refill_entry) {
  const std::string base_text = strip_trailing_separators(base_path);
  // Checked on the text before the file system is touched; an empty path or the root is never
  // cleared.
  if (base_text.empty() || base_text == "/") {
    throw odp::ValueError("refusing to restructure '" + base_path + "'");
  }
  odp::log_info("Restructuring DAVIS dataset at %s", base_text);
  if (!fs::is_directory(base_text)) throw odp::FileNotFoundError(base_text);
  const fs::path base = working_path_for(base_text);
  // Catches a path that names the root only once resolved, such as "/tmp/.." or a link to "/".
  if (fs::canonical(base) == fs::path("/")) {
    throw odp::ValueError("refusing to restructure '" + base_path + "'");
  }
  // A repeated call on the finished layout leaves both the folder and its backup alone.
  if (is_already_restructured(base)) {
    odp::log_info("Dataset at %s is already restructured; left unchanged", base_text);
    return;
  }

  const std::vector<std::string> categories = read_categories(base);
  odp::log_info("Found %d categories: %s", categories.size(), odp::to_text(Json(categories)));
  NewStructure plan;
  for (const std::string& category : categories) plan_category(base, category, plan);

  // A folder without frames in the raw layout has nothing to restructure; a
  // copy of it must not take the place of a backup that may hold the frames.
  const fs::path backup(base.string() + "_backup");
  if (planned_frames(plan) == 0 && fs::exists(backup)) {
    odp::log_warning("No frames in the DAVIS layout at %s; left unchanged, and %s kept", base_text,
                     backup.string());
    return;
  }

  // The temporary tree is removed when this function returns or throws.
  TemporaryFolder tree("davis_restructure_");
  odp::log_info("Creating temporary structure in %s", tree.path().string());
  build_new_tree(base, tree.path(), categories, plan);

  odp::log_info("Backing up original dataset to %s", backup.string());
  // The backup is made after the new tree is built but before the folder is cleared;
  // replace_content restores from it.
  back_up(base, backup);
  replace_content(base, tree.path(), backup, before_refill_entry);
  odp::log_info("Dataset restructured successfully. Original dataset at %s has been replaced.",
                base_text);
  log_statistics(categories, plan);
}

}  // namespace orvane_data_processing::intake_helpers
