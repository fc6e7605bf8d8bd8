#pragma once
// Tables of transform constructions that must fail: each row names the
// class, the keywords and whether the failure is a TypeError (a value of the
// wrong kind) or a ValueError (a value that means nothing).

#include <gtest/gtest.h>

#include <vector>

#include "augment_support/transforms/registry.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"

namespace orvane_data_processing::augment_testing {

struct Refusal {
  const char* name;
  Json keywords;
  bool type_error;
};

inline void expect_refusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    if (c.type_error) {
      EXPECT_THROW(augment_transforms::create_transform(c.name, c.keywords), TypeError)
          << c.name << " " << c.keywords.dump();
    } else {
      EXPECT_THROW(augment_transforms::create_transform(c.name, c.keywords), ValueError)
          << c.name << " " << c.keywords.dump();
    }
  }
}

}  // namespace orvane_data_processing::augment_testing
