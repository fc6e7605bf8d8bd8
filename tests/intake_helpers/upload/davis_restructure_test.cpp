// Restructuring of a DAVIS folder into split folders: the resulting tree, the
// backup, a second run, and a failure while the folder is being refilled.

#include "intake_helpers/upload/davis_restructure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/random.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace fs = std::filesystem;
using odp::testing::read_file;
using odp::testing::TempDir;
using odp::testing::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every entry below `root`: folders as "<dir>", files with their bytes (named
// pipes, whose content cannot be read, are passed over).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to `root`, so a tree and its copy at another place compare equal when
  // their entries match, which is how `davis` is checked against `davis_backup`.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Skipping FIFOs keeps the named-pipe test below from trying to read a pipe while it takes its
    // snapshots.
    if (entry.is_fifo()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    // Folders get the marker "<dir>" so that empty folders, such as the ghost category's split
    // folders, still count in a comparison.
    entries[relative] = entry.is_directory() ? "<dir>" : read_file(entry.path().string());
  }
  return entries;
}

// Only the direct children are listed. A sorted set lets ElementsAre check them in alphabetical
// order.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Pads to five digits, for example 7 becomes "00007" and 14 becomes "00014". The 16-byte buffer
// holds any int with its sign and the terminator.
std::string frame_name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%05d", index);
  return name;
}

// The fixture builds a raw layout: bear with 20 frames, cat with 15, a cat mask 99999 with no
// image, a .jpeg twin of cat's stem 00003, a val list naming "ghost" with padding and a blank
// line, and a README.
class DavisRestructure : public ::testing::Test {
 protected:
  // dir_ is declared before base_, so it is constructed first and `dir_.file` can be used here.
  DavisRestructure() : base_(dir_.file("davis")) {
    add_category("bear", 20);
    add_category("cat", 15);
    write_file(dir_.file("davis/Annotations/cat/99999.png"), "mask without frame");
    write_file(dir_.file("davis/JPEGImages/cat/00003.jpeg"), "second image of 00003");
    write_file(dir_.file("davis/ImageSets/val.txt"), "  ghost  \n\nbear\n");
    write_file(dir_.file("davis/README.md"), "notes");
    // Setting the time back two days lets the first test tell a copy that keeps the file time from
    // one stamped with the current time.
    fs::last_write_time(dir_.file("davis/JPEGImages/bear/00000.jpg"),
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
  }

  // Each index gets a mask and an image with contents unique to the category and index, such as
  // "image bear3", so moved bytes can be traced.
  void add_category(const std::string& name, int frames) {
    for (int i = 0; i < frames; ++i) {
      write_file(dir_.file("davis/Annotations/" + name + "/" + frame_name(i) + ".png"),
                 "mask " + name + std::to_string(i));
      write_file(dir_.file("davis/JPEGImages/" + name + "/" + frame_name(i) + ".jpg"),
                 "image " + name + std::to_string(i));
    }
  }

  // Frame stems of a category in one split, for images and masks.
  std::pair<std::set<std::string>, std::set<std::string>> split_frames(
      const std::string& split, const std::string& category) {
    // Stems drop the extension, so a .png mask and a .jpg image of one frame compare equal.
    std::set<std::string> images;
    std::set<std::string> masks;
    // directory_iterator throws on a missing folder, so each category folder must exist in this
    // split for both types.
    for (const std::string& name : names_in(base_ / "JPEGImages" / split / category)) {
      images.insert(fs::path(name).stem().string());
    }
    for (const std::string& name : names_in(base_ / "Annotations" / split / category)) {
      masks.insert(fs::path(name).stem().string());
    }
    return {images, masks};
  }

  TempDir dir_;
  fs::path base_;
};

TEST_F(DavisRestructure, SpreadsSegmentsOverTheSplitsAndKeepsABackup) {
  // Taken before the run, because the backup must hold the raw layout exactly, including README,
  // the stray mask and the .jpeg.
  const auto before = snapshot(base_);
  // With seed 7 fixed, the split assignment is the same on every run. The bear checks still allow
  // either segment to land in test.
  odp::ScopedRandomSeed seed(7);
  odp::testing::LogCapture logs;
  // The trailing separator must not change the backup's name: the check below still expects
  // `davis_backup` beside the folder.
  ih::restructure_davis_dataset(base_.string() + "/");

  // README.md is gone from the folder. Only the three layout folders remain, and README survives
  // only in the backup.
  EXPECT_EQ(names_in(base_), (std::set<std::string>{"Annotations", "ImageSets", "JPEGImages"}));
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), before);
  for (const char* split : {"train", "test", "val"}) {
    // Every split file lists all three categories sorted, one per line, with no trailing newline.
    // " ghost " from val.txt is trimmed and the blank line is dropped.
    EXPECT_EQ(read_file(base_ / "ImageSets" / (std::string(split) + ".txt")), "bear\ncat\nghost");
    for (const char* type : {"JPEGImages", "Annotations"}) {
      EXPECT_THAT(names_in(base_ / type / split), ElementsAre("bear", "cat", "ghost"));
      // A category named in ImageSets but absent on disk still gets empty folders in every split.
      EXPECT_THAT(names_in(base_ / type / split / "ghost"), IsEmpty());
    }
  }

  // 20 frames: segments of 16 and 4, one in test and one in val.
  // 15 frames: one-frame segments, 12 / 2 / 1.
  const std::map<std::string, std::array<std::size_t, 3>> expected_sizes{{"cat", {12, 2, 1}}};
  // The images==masks check per split also shows that cat's mask 99999, which has no image, is not
  // carried over.
  for (const std::string category : {"bear", "cat"}) {
    std::set<std::string> all;
    std::array<std::size_t, 3> sizes{};
    int index = 0;
    for (const char* split : {"train", "test", "val"}) {
      const auto [images, masks] = split_frames(split, category);
      EXPECT_EQ(images, masks) << category << " " << split;
      sizes[index++] = images.size();
      // `insert(...).second` is false for a stem already seen, which catches a frame placed in two
      // splits.
      for (const std::string& stem : images) EXPECT_TRUE(all.insert(stem).second) << stem;
    }
    EXPECT_EQ(all.size(), category == "bear" ? 20u : 15u);
    if (category == "bear") {
      // Bear's 16 and 4 frame segments both go to test and val, so train holds none of bear.
      EXPECT_EQ(sizes[0], 0u);
      EXPECT_EQ(sizes[1] + sizes[2], 20u);
      // The seed decides which of the two segments goes to test. Either way the pair adds up to
      // 20.
      EXPECT_TRUE(sizes[1] == 16 || sizes[1] == 4);
    } else {
      EXPECT_EQ(sizes, expected_sizes.at("cat"));
    }
  }
  // Frames keep their bytes and times; the .jpg wins over a .jpeg of one stem.
  for (const char* split : {"train", "test", "val"}) {
    const fs::path copied = base_ / "JPEGImages" / split / "bear" / "00000.jpg";
    // Only one split received bear/00000.jpg, so the others are skipped.
    if (!fs::exists(copied)) continue;
    EXPECT_EQ(read_file(copied.string()), "image bear0");
    // The copy keeps the backdated time that the fixture set on the source.
    EXPECT_EQ(fs::last_write_time(copied),
              fs::last_write_time(dir_.file("davis_backup/JPEGImages/bear/00000.jpg")));
  }
  for (const char* split : {"train", "test", "val"}) {
    // Stem 00003 already has a .jpg, so the .jpeg of the same stem appears in no split.
    EXPECT_FALSE(fs::exists(base_ / "JPEGImages" / split / "cat" / "00003.jpeg"));
  }
  EXPECT_TRUE(logs.contains(spdlog::level::info, "Found 3 categories: ['bear', 'cat', 'ghost']"));
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "Warning: Category ghost not found"));
  EXPECT_TRUE(logs.contains(spdlog::level::info,
                            "Adjusting segment size to 1 for category cat with 15 frames"));
  // 12 train frames across 3 categories, which matches the 12/2/1 split of cat with bear's train
  // left empty.
  EXPECT_TRUE(logs.contains(spdlog::level::info, "  Train: 3 categories, 12 frames"));
}

TEST_F(DavisRestructure, SecondRunLeavesTheTreeAndTheBackupAlone) {
  // Runs without the trailing slash, unlike the first test.
  ih::restructure_davis_dataset(base_.string());
  const auto tree = snapshot(base_);
  const auto backup = snapshot(dir_.file("davis_backup"));
  // The tree is already split, so the second run rewrites neither the tree nor the backup with the
  // split layout.
  ih::restructure_davis_dataset(base_.string());
  EXPECT_EQ(snapshot(base_), tree);
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), backup);
}

TEST_F(DavisRestructure, SecondRunWithStrayFilesBesideTheLayoutKeepsEveryFrame) {
  ih::restructure_davis_dataset(base_.string());
  // What a user's system or the upload itself leaves beside the layout.
  write_file(dir_.file("davis/.DS_Store"), "finder");
  write_file(dir_.file("davis/annotations.zip"), "PK archive");
  write_file(dir_.file("davis/JPEGImages/.DS_Store"), "finder");
  const auto tree = snapshot(base_);
  const auto backup = snapshot(dir_.file("davis_backup"));
  // Confirms that the first run built the split folders, so the comparison below does not pass on
  // two trees that both lack frames.
  ASSERT_GT(tree.count("JPEGImages/train/bear"), 0u);

  ih::restructure_davis_dataset(base_.string());
  // The stray .DS_Store and zip files stay where they were, and the split frames are unchanged.
  EXPECT_EQ(snapshot(base_), tree);  // every frame and mask byte for byte
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), backup);
}

TEST_F(DavisRestructure, FolderWithoutRawFramesNeverReplacesABackup) {
  odp::testing::LogCapture logs;
  ih::restructure_davis_dataset(base_.string());
  const auto backup = snapshot(dir_.file("davis_backup"));
  // The split folders are gone (moved away by hand, say): the rest holds no
  // frame of the raw layout, so it must not become the backup.
  fs::remove_all(base_ / "JPEGImages" / "val");
  // The snapshot is taken after the removal, because the run must leave this partial tree exactly
  // as it is.
  const auto tree = snapshot(base_);
  ih::restructure_davis_dataset(base_.string());
  EXPECT_EQ(snapshot(base_), tree);
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), backup);
  // The run stops with this warning instead of treating the leftover split folders as raw frames.
  EXPECT_TRUE(logs.contains(spdlog::level::warn, "No frames in the DAVIS layout"));
}

TEST_F(DavisRestructure, FolderNamedFromInsideKeepsItsBackupBesideIt) {
  const auto before = snapshot(base_);
  write_file(dir_.file("davis/sub/.keep"), "");
  const fs::path previous = fs::current_path();
  for (const char* path : {".", "sub/.."}) {
    SCOPED_TRACE(path);
    fs::remove_all(dir_.file("davis_backup"));
    // With the working folder set to the dataset itself, "." and "sub/.." both name it, and the
    // backup must still land at `davis_backup` beside it.
    fs::current_path(base_);
    // The hook is called for each entry copied during the refill. Throwing on the first call
    // aborts the run before anything is written back.
    const auto fail_on_first_entry = [](const std::string&) {
      throw std::runtime_error("disk full");
    };
    EXPECT_THROW(ih::detail::restructure_davis_dataset(path, fail_on_first_entry),
                 std::runtime_error);
    // The working folder is restored before the checks, so later tests and the next iteration
    // start from where they began.
    fs::current_path(previous);
    auto restored = snapshot(base_);
    restored.erase("sub");
    restored.erase("sub/.keep");
    // After the failure, the folder again holds the raw layout and sub/.keep.
    EXPECT_EQ(restored, before);
    EXPECT_TRUE(fs::exists(dir_.file("davis_backup/sub/.keep")));
  }
}

TEST_F(DavisRestructure, FolderWithoutCategoriesIsRestructuredOnce) {
  TempDir other;
  write_file(other.file("plain/notes.txt"), "keep me");
  const std::string plain = other.file("plain");
  ih::restructure_davis_dataset(plain);
  // With no categories, notes.txt leaves the folder and only an ImageSets folder with empty split
  // lists remains.
  EXPECT_EQ(names_in(plain), std::set<std::string>{"ImageSets"});
  EXPECT_EQ(read_file(other.file("plain/ImageSets/train.txt")), "");
  // The second run finds no raw frames, so plain_backup must still be the first run's copy with
  // notes.txt.
  ih::restructure_davis_dataset(plain);
  EXPECT_EQ(read_file(other.file("plain_backup/notes.txt")), "keep me");
}

TEST_F(DavisRestructure, FailureWhileRefillingRestoresThePreviousContent) {
  const auto before = snapshot(base_);
  int entries_copied = 0;
  const auto fail_on_second_entry = [&](const std::string&) {
    // The counter rises on every copied entry. Only the second entry throws, so one entry has
    // already been written back when the failure hits.
    if (++entries_copied == 2) throw std::runtime_error("disk full");
  };
  EXPECT_THROW(ih::detail::restructure_davis_dataset(base_.string(), fail_on_second_entry),
               std::runtime_error);
  // Both the folder and the backup end up equal to the raw layout, so the partial refill was
  // rolled back.
  EXPECT_EQ(snapshot(base_), before);
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), before);

  // A later run succeeds from the restored content.
  ih::restructure_davis_dataset(base_.string());
  EXPECT_EQ(snapshot(dir_.file("davis_backup")), before);
  EXPECT_TRUE(fs::exists(base_ / "JPEGImages" / "val" / "bear"));
}

TEST_F(DavisRestructure, FailedBackupKeepsTheEarlierBackupAndTheFolder) {
  // An earlier backup is already present and must survive the failed run.
  write_file(dir_.file("davis_backup/old.txt"), "earlier backup");
  // A named pipe cannot be copied as a file: the backup step fails.
  ASSERT_EQ(::mkfifo(dir_.file("davis/pipe").c_str(), 0600), 0);
  const auto before = snapshot(base_);
  EXPECT_ANY_THROW(ih::restructure_davis_dataset(base_.string()));
  EXPECT_EQ(snapshot(base_), before);
  // No temporary folder is left beside the dataset after the failure.
  EXPECT_EQ(names_in(dir_.path()), (std::set<std::string>{"davis", "davis_backup"}));
  EXPECT_EQ(read_file(dir_.file("davis_backup/old.txt")), "earlier backup");
}

TEST_F(DavisRestructure, MissingFolderFailsBeforeTouchingAnExistingBackup) {
  write_file(dir_.file("gone_backup/keep.txt"), "old backup");
  // The folder does not exist, so the call throws and the existing gone_backup keeps its content.
  EXPECT_THROW(ih::restructure_davis_dataset(dir_.file("gone")), std::exception);
  EXPECT_EQ(read_file(dir_.file("gone_backup/keep.txt")), "old backup");
}

}  // namespace
