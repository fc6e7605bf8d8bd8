#pragma once
// The catalogue of named transforms that augmentation configurations use:
// 107 names, each bound to a transform class of the library, default
// keyword parameters for 48 of them, and the builder that turns one
// configuration (name -> parameters, in the order to apply them) into one
// composed transform carrying COCO boxes and their "class_labels".
//
// Both tables are built at first use and never change after; building
// resolves every class name in the transform library and throws when one is
// missing, so an incomplete library makes every use of the catalogue fail.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "augment_support/transforms/compose.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_catalog {

// A configuration name and the transform class it stands for.
struct CatalogueEntry {
  std::string name;
  const augment_transforms::Declaration* transform_class = nullptr;
};

// Names to transform classes, in build order, with exact lookup.
class AugmentationTable {
 public:
  explicit AugmentationTable(std::vector<CatalogueEntry> entries);
  const std::vector<CatalogueEntry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  // The class under `name`, matched exactly; KeyError carrying the name.
  const augment_transforms::Declaration& at(std::string_view name) const;
  bool contains(std::string_view name) const;

 private:
  std::vector<CatalogueEntry> entries_;
};

// The 107 names and their classes.
const AugmentationTable& AUGMENTATIONS();
// Name -> default keyword parameters, for 48 names (an object of objects).
const Json& AUGMENTATIONS_CONFIG();
// A new copy of the defaults for `name`, or a new empty object when it has
// none (the name itself is not checked).
Json augmentation_defaults(std::string_view name);

// One composed transform from a configuration: for each name in order, its
// defaults overlaid by the given parameters (null or {} add nothing) build
// its class. TypeError naming `augmentation_config` unless it is an object;
// KeyError for a name the catalogue lacks; a transform's own errors pass on.
// The result may be applied from several threads at once.
augment_transforms::Compose get_augmentation_compose(const Json& augmentation_config);

}  // namespace orvane_data_processing::augment_catalog
