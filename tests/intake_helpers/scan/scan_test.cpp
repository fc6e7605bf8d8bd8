// The dataset scan: which files are annotations, which are samples, which are
// left out, and the walk that finds them.

#include "intake_helpers/scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_tree.hpp"

namespace ih = orvane_data_processing::intake_helpers;
using scan_tests::LogCapture;
using scan_tests::TestTree;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// The three outcomes a path can get from one scan; left_out means the path is in neither list that
// the scan returns.
enum class Expected { annotation, sample, left_out };

// One row of the classification table: a file name created under the tree root, the input type
// passed to that scan, and the class the file must end up in.
struct ClassCase {
  const char* name;
  const char* input_type;
  Expected expected;
};

// Searches annotation_files before image_files, so a path that appeared in both lists would be
// reported as an annotation; a path found in neither is left_out.
Expected class_of(const ih::ScanResult& result, const std::string& path) {
  const auto in = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), path) != list.end();
  };
  if (in(result.annotation_files)) return Expected::annotation;
  if (in(result.image_files)) return Expected::sample;
  return Expected::left_out;
}

// Only the last extension counts, after lower-casing: "archive.tar.gz" is judged by ".gz" and left
// out, "photo.JPG" is a sample, and a name that is only ".png" is left out. The input type must be
// exactly "davis" for .png to become an annotation; "DAVIS" keeps it a sample, and .jpg stays a
// sample either way.
TEST(ScanDataset, ClassifiesByLowerCasedLastExtension) {
  const ClassCase cases[] = {
      {"photo.JPG", "", Expected::sample},        {"labels.TXT", "", Expected::annotation},
      {"meta.ndjson", "", Expected::annotation},  {"seqinfo.ini", "", Expected::annotation},
      {"clip.webm", "", Expected::sample},        {"scan.tif", "", Expected::sample},
      {"scan.tiff", "", Expected::sample},        {"typo.ti", "", Expected::left_out},
      {"archive.tar.gz", "", Expected::left_out}, {"archive.zip", "", Expected::left_out},
      {".png", "", Expected::left_out},           {"README", "", Expected::left_out},
      {"mask.png", "", Expected::sample},         {"mask.png", "davis", Expected::annotation},
      {"mask.png", "DAVIS", Expected::sample},    {"frame.jpg", "davis", Expected::sample},
  };
  // Every file is created before any scan, so each scan sees the whole tree and only the class of
  // c.name is checked; repeated names such as mask.png just create the same file again.
  TestTree tree;
  for (const ClassCase& c : cases) tree.file(c.name);
  for (const ClassCase& c : cases) {
    const ih::ScanResult result = ih::scan_dataset(tree.root(), false, c.input_type);
    EXPECT_EQ(class_of(result, tree.path(c.name)), c.expected)
        << c.name << " with input type '" << c.input_type << "'";
  }
}

// The .png-as-annotation rule lasts for one call only: a later default scan of the same tree lists
// the same mask as an image, so no state carries over between calls.
TEST(ScanDataset, DavisRuleHoldsForThatScanOnly) {
  TestTree tree;
  const std::string mask = tree.file("Annotations/bear/00000.png");
  EXPECT_THAT(ih::scan_dataset(tree.root(), true, "davis").annotation_files, ElementsAre(mask));
  EXPECT_THAT(ih::scan_dataset(tree.root()).image_files, ElementsAre(mask));
}

// One known image and three unknown files, spread over the root and subfolder b, must give a
// single warning that starts with the count 3 and names the left-out paths, plus an info line with
// both counts.
TEST(ScanDataset, WarnsOnceAboutLeftOutFilesWithTheirCount) {
  TestTree tree;
  tree.file("a.jpg");
  tree.file("notes.docx");
  tree.file("b/scan.heic");
  tree.file("b/c.rar");
  LogCapture log;
  ih::scan_dataset(tree.root());
  const std::vector<std::string> warnings = log.messages(spdlog::level::warn);
  // On failure the message prints every captured line, which shows whether the warning was split
  // or missing.
  ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(log.lines());
  EXPECT_THAT(warnings[0], testing::StartsWith("Left out 3 files"));
  EXPECT_THAT(warnings[0], testing::HasSubstr(tree.path("notes.docx")));
  EXPECT_TRUE(log.contains("Found 0 annotation files and 1 image files"));
}

// A .jpg and a .json cover both known classes, so no warn-level line may appear.
TEST(ScanDataset, NoWarningWhenEveryFileIsKnown) {
  TestTree tree;
  tree.file("a.jpg");
  tree.file("a.json");
  LogCapture log;
  ih::scan_dataset(tree.root());
  EXPECT_THAT(log.messages(spdlog::level::warn), IsEmpty());
}

// Only x.jpg's first place and y.jpg being directly followed by z.jpg are pinned down; whether a
// or b comes first is not asserted.
TEST(ScanFolder, WalksDepthFirstWithFilesBeforeSubfolders) {
  TestTree tree;
  tree.file("x.jpg");
  tree.file("a/y.jpg");
  tree.file("a/deeper/z.jpg");
  tree.file("b/w.jpg");
  const std::vector<std::string> files = ih::scan_folder(tree.root());
  // The unordered check comes first, so the order checks below only run on a result that holds
  // exactly these four paths.
  ASSERT_THAT(files, UnorderedElementsAre(tree.path("x.jpg"), tree.path("a/y.jpg"),
                                          tree.path("a/deeper/z.jpg"), tree.path("b/w.jpg")));
  EXPECT_EQ(files[0], tree.path("x.jpg"));
  // Folder a's subtree is walked whole before or after b, never interleaved.
  const auto y = std::find(files.begin(), files.end(), tree.path("a/y.jpg"));
  // Asserted before the dereference below, because y + 1 would be end() if y.jpg came last.
  ASSERT_NE(y + 1, files.end());
  // z.jpg right after y.jpg shows that a's own files come before a/deeper, and that a/deeper is
  // finished before the walk moves on to b.
  EXPECT_EQ(*(y + 1), tree.path("a/deeper/z.jpg"));
}

// Folders named SegmentationClassAug and SegmentationObject are skipped with their whole subtree,
// even when nested one level deeper, while a file named SegmentationObject.png is kept; the rule
// applies to folder names only.
TEST(ScanFolder, LeavesOutSegmentationMaskFolders) {
  TestTree tree;
  tree.file("SegmentationClassAug/1.png");
  tree.file("SegmentationObject/deep/2.png");
  const std::string kept = tree.file("JPEGImages/SegmentationObject.png");
  // ElementsAre requires that kept is the only path returned.
  EXPECT_THAT(ih::scan_folder(tree.root()), ElementsAre(kept));
  // A base inside a mask folder lists nothing.
  EXPECT_THAT(ih::scan_folder(tree.path("SegmentationObject")), IsEmpty());
}

// The link given as the start is entered, and results are spelled under start/, not under the
// resolved data/ folder. Links met during the walk are listed as files, not entered.
TEST(ScanFolder, FollowsOnlyTheStartLinkAndListsOtherLinksAsFiles) {
  TestTree tree;
  const std::string real = tree.file("data/real/a.jpg");
  // linked_folder has no extension, so once it is listed as a file it is left out; if it were
  // entered, a.jpg would also appear under start/linked_folder.
  tree.symlink("data/linked_folder", tree.path("data/real"));
  const std::string file_link = tree.symlink("data/link.jpg", real);
  // The target is never created, so this link is broken; it is still listed as a .json annotation.
  const std::string broken = tree.symlink("data/broken.json", tree.path("nowhere"));
  tree.symlink("start", tree.path("data"));

  const ih::ScanResult result = ih::scan_dataset(tree.path("start"));
  EXPECT_THAT(result.image_files,
              UnorderedElementsAre(tree.path("start/link.jpg"), tree.path("start/real/a.jpg")));
  EXPECT_THAT(result.annotation_files, ElementsAre(tree.path("start/broken.json")));
}

// A trailing slash on the base does not produce a double slash, and a relative base yields
// relative paths rather than absolute ones.
TEST(ScanFolder, KeepsPathsAsGivenAndJoinsWithOneSlash) {
  TestTree tree;
  tree.file("set/a.jpg");
  EXPECT_THAT(ih::scan_folder(tree.path("set/")), ElementsAre(tree.path("set/a.jpg")));

  // The process working directory is changed for the relative call and restored before the check,
  // so later tests run in the previous directory.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(tree.root());
  const std::vector<std::string> relative = ih::scan_folder("set");
  std::filesystem::current_path(previous);
  EXPECT_THAT(relative, ElementsAre("set/a.jpg"));
}

// A missing base throws nothing: standard output gets exactly the one "Scanning folder at" line,
// and both lists come back empty.
TEST(ScanFolder, MissingFolderGivesNothingAfterItsLine) {
  TestTree tree;
  // That line goes to standard output, not to the spdlog logger, so it is captured with gtest's
  // stdout capture.
  testing::internal::CaptureStdout();
  const ih::ScanResult result = ih::scan_dataset(tree.path("missing"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Scanning folder at " + tree.path("missing") + "\n");
  EXPECT_THAT(result.annotation_files, IsEmpty());
  EXPECT_THAT(result.image_files, IsEmpty());
}

}  // namespace
