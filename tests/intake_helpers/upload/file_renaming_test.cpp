// Renaming of DAVIS masks and MOT annotation files on disk.

#include "intake_helpers/upload/file_renaming.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace odp = orvane_data_processing;
namespace ih = odp::intake_helpers;
namespace fs = std::filesystem;
using odp::testing::LogCapture;
using odp::testing::read_file;
using odp::testing::TempDir;
using odp::testing::write_file;

namespace {

TEST(RenameDavisFile, AppendsTheVideoFolderToPngMasksOnly) {
  TempDir dir;
  // Only a .png suffix, in any case, gets "_<folder>" added. .jpg, a name with no extension and a
  // bare ".png" keep their names.
  const std::pair<const char*, const char*> cases[] = {
      {"bear/00000.png", "bear/00000_bear.png"},
      {"bear/00001.PNG", "bear/00001_bear.PNG"},
      {"bear/00000.jpg", "bear/00000.jpg"},
      {"bear/README", "bear/README"},
      {"bear/.png", "bear/.png"},
  };
  for (const auto& [before, after] : cases) {
    write_file(dir.file(before), before);
    EXPECT_EQ(ih::rename_davis_file(dir.file(before)), dir.file(after)) << before;
    // The file is read at the expected path, so the rename happened on disk and did not only
    // compute a path.
    EXPECT_EQ(read_file(dir.file(after)), before);
  }
}

TEST(RenameDavisFile, IsIdempotentAndNeverReplacesAFile) {
  TempDir dir;
  write_file(dir.file("bear/00000.png"), "mask");
  const std::string renamed = ih::rename_davis_file(dir.file("bear/00000.png"));
  // A name that already ends in "_bear" is returned unchanged.
  EXPECT_EQ(ih::rename_davis_file(renamed), renamed);
  EXPECT_TRUE(fs::exists(renamed));

  write_file(dir.file("bear/00002.png"), "new");
  write_file(dir.file("bear/00002_bear.png"), "existing");
  // The target 00002_bear.png already exists, so the call throws IoError and neither file's
  // content changes.
  EXPECT_THROW(ih::rename_davis_file(dir.file("bear/00002.png")), odp::IoError);
  EXPECT_EQ(read_file(dir.file("bear/00002_bear.png")), "existing");
  EXPECT_EQ(read_file(dir.file("bear/00002.png")), "new");

  // A missing source gives FileNotFoundError, which is a different error from a taken target.
  EXPECT_THROW(ih::rename_davis_file(dir.file("bear/missing.png")), odp::FileNotFoundError);
}

TEST(RenameDavisFile, LogsTheNewPathAndTheMove) {
  TempDir dir;
  const std::string mask = dir.file("bear/00000.png");
  const std::string renamed = dir.file("bear/00000_bear.png");
  write_file(mask, "mask");
  LogCapture logs;
  ih::rename_davis_file(mask);
  // Exactly two debug lines, in this order: the computed path, then the move.
  EXPECT_EQ(logs.messages(spdlog::level::debug),
            (std::vector<std::string>{"new path constructed: " + renamed,
                                      "Renamed " + mask + " to " + renamed}));
}

// A bare name has an empty parent, so the suffix is "_" with nothing after it.
TEST(RenameDavisFile, BareFileNameGetsAnEmptyFolderName) {
  TempDir dir;
  write_file(dir.file("00000.png"), "mask");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  std::string renamed;
  // EXPECT_NO_THROW keeps going on failure, so the working folder is always restored on the next
  // line.
  EXPECT_NO_THROW(renamed = ih::rename_davis_file("00000.png"));
  fs::current_path(previous);
  EXPECT_EQ(renamed, "00000_.png");
  EXPECT_TRUE(fs::exists(dir.file("00000_.png")));
}

TEST(RenameMotFile, AppendsTrainAndTheSequenceFolder) {
  TempDir dir;
  // The suffix is always "_train_" followed by the folder after the last split component, even in
  // test and val trees. In archive/val/seq07 that folder is seq07.
  const std::pair<const char*, const char*> cases[] = {
      {"train/seq02/gt/gt.txt", "train/seq02/gt/gt_train_seq02.txt"},
      {"test/seq01/det/det.txt", "test/seq01/det/det_train_seq01.txt"},
      {"train/seq02/seqinfo.ini", "train/seq02/seqinfo_train_seq02.ini"},
      {"train/archive/val/seq07/gt/gt.txt", "train/archive/val/seq07/gt/gt_train_seq07.txt"},
      {"train/seqinfo.ini", "train/seqinfo_train_seqinfo.ini.ini"},
      {"val/seq03/README", "val/seq03/README_train_seq03"},
      {"train/seq02/.meta", "train/seq02/.meta_train_seq02"},
      {"train/seq02/gt/gt_train_seq02.json", "train/seq02/gt/gt_train_seq02.json"},
  };
  for (const auto& [before, after] : cases) {
    write_file(dir.file(before), before);
    const std::string renamed = ih::rename_mot_file(dir.file(before));
    EXPECT_EQ(renamed, dir.file(after)) << before;
    EXPECT_EQ(read_file(renamed), before);
    // A second run leaves the file as it is.
    EXPECT_EQ(ih::rename_mot_file(renamed), renamed) << before;
  }
}

TEST(RenameMotFile, RelativePathsWork) {
  TempDir dir;
  write_file(dir.file("train/seq02/gt/gt.txt"), "x");
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  std::string renamed;
  EXPECT_NO_THROW(renamed = ih::rename_mot_file("train/seq02/gt/gt.txt"));
  fs::current_path(previous);
  // The result stays relative, as it was given.
  EXPECT_EQ(renamed, "train/seq02/gt/gt_train_seq02.txt");
}

TEST(RenameMotFile, RefusesPathsWithoutASequenceFolderAndExistingTargets) {
  TempDir dir;
  for (const char* path :
       {"Train/seq02/gt.txt", "TEST/seq/gt.txt", "data/gt.txt", "train/seq02/val"}) {
    write_file(dir.file(path), "x");
    EXPECT_THAT([&] { ih::rename_mot_file(dir.file(path)); },
                ::testing::ThrowsMessage<odp::ValueError>(
                    ::testing::StrEq("Could not determine video folder from path")))
        << path;
    // A refused path leaves the file where it was.
    EXPECT_TRUE(fs::exists(dir.file(path)));
  }
  write_file(dir.file("train/s1/gt.txt"), "new");
  write_file(dir.file("train/s1/gt_train_s1.txt"), "existing");
  // An existing target is never overwritten: IoError is thrown and the existing file keeps its
  // content.
  EXPECT_THROW(ih::rename_mot_file(dir.file("train/s1/gt.txt")), odp::IoError);
  EXPECT_EQ(read_file(dir.file("train/s1/gt_train_s1.txt")), "existing");
}

}  // namespace
