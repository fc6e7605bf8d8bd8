#pragma once
// A throw-away mirror of a user's dataset folder, so that registration can
// restructure, rename, extract frames and write "annotations.zip" without
// changing the user's files: folders are recreated, files hard-linked
// (copied where the file system refuses a link), symbolic links recreated.
// Every step of the preparation replaces entries and never writes into an
// existing file, so the links never carry a change back.

#include <string>

namespace orvane_data_processing::register_dataset {

class StagingTree {
 public:
  // Mirrors `source_folder` as <new temporary root>/<its base name>. A path
  // that is no folder gives an empty mirror.
  explicit StagingTree(const std::string& source_folder);
  ~StagingTree();  // removes the temporary root with everything in it
  StagingTree(const StagingTree&) = delete;
  StagingTree& operator=(const StagingTree&) = delete;

  // The mirror's folder, named like the source folder.
  const std::string& path() const noexcept { return path_; }

 private:
  std::string root_;
  std::string path_;
};

}  // namespace orvane_data_processing::register_dataset
