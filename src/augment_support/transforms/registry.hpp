#pragma once
// The transforms by class name. Each transform registers once, with one line
// in the list of registry.cpp; its declaration gives the parameter table.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "augment_support/transforms/transform.hpp"

namespace orvane_data_processing::augment_transforms {

// Builds the transform named `class_name` from keyword parameters. KeyError
// for a name the library does not have; the transform's own errors pass on.
std::unique_ptr<Transform> create_transform(std::string_view class_name,
                                            const Json& keywords = Json::object());

// The declaration of a transform, or nullptr for an unknown name.
const Declaration* find_transform_declaration(std::string_view class_name);

// Every registered class name, in registration order.
std::vector<std::string> transform_class_names();

}  // namespace orvane_data_processing::augment_transforms
