/*
 * Checks the ID and random helpers: the text forms of generated IDs and hex strings, that IDs stay
 * distinct across threads and ignore seeding, and that the shared random source repeats its draws
 * under the same ScopedRandomSeed and handles reversed or degenerate arguments.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "core/ids.hpp"
#include "core/random.hpp"

namespace odp = orvane_data_processing;

namespace {

TEST(Ids, Forms) {
  // Twenty-two characters from letters, digits, '_' and '-'; the UUID pattern pins the version
  // nibble to 4 and the variant nibble to 8, 9, a or b.
  const std::regex short_form("[A-Za-z0-9_-]{22}");
  const std::regex uuid_form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(std::regex_match(odp::generate_short_uuid(), short_form));
    EXPECT_TRUE(std::regex_match(odp::uuid4(), uuid_form));
  }
  // Odd lengths such as 7 and 33 must come out exact, and 0 gives an empty string.
  for (const std::size_t length : {0u, 1u, 7u, 32u, 33u}) {
    const std::string hex = odp::random_hex(length);
    EXPECT_EQ(hex.size(), length);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(Ids, UniqueAcrossThreadsAndUnaffectedBySeeding) {
  std::vector<std::vector<std::string>> per_thread(4);
  {
    // The jthreads join when this block ends, before per_thread is read; each thread fills only
    // its own vector.
    std::vector<std::jthread> threads;
    for (auto& ids : per_thread) {
      threads.emplace_back([&ids] {
        for (int i = 0; i < 500; ++i) ids.push_back(odp::generate_short_uuid());
      });
    }
  }
  std::set<std::string> all;
  for (const auto& ids : per_thread) all.insert(ids.begin(), ids.end());
  // 4 threads times 500 IDs; any repeat would leave fewer than 2000 in the set.
  EXPECT_EQ(all.size(), 2000u);

  std::string first, second;
  {
    odp::ScopedRandomSeed seed(1);
    first = odp::generate_short_uuid();
  }
  {
    odp::ScopedRandomSeed seed(1);
    second = odp::generate_short_uuid();
  }
  // The same seed both times still gives different IDs, so ID generation does not draw from the
  // seeded source.
  EXPECT_NE(first, second);
}

std::vector<double> draws() {
  auto& source = odp::random_source();
  // Takes one draw of each kind, including direct engine access, so the seeding test covers them
  // all.
  return {source.uniform(0.0, 1.0), static_cast<double>(source.uniform_int(1, 6)),
          source.normal(0.0, 1.0), source.chance(0.5) ? 1.0 : 0.0,
          source.with_engine([](auto& engine) { return static_cast<double>(engine() % 1000); })};
}

TEST(RandomSource, SeedingRepeatsTheDraws) {
  std::vector<double> first, second;
  {
    odp::ScopedRandomSeed seed(42);
    first = draws();
  }
  {
    odp::ScopedRandomSeed seed(42);
    second = draws();
  }
  EXPECT_EQ(first, second);
}

TEST(RandomSource, BoundsAndDegenerateArguments) {
  odp::RandomSource source(7);
  for (int i = 0; i < 1000; ++i) {
    // Reversed bounds act as [2, 5) with the upper end excluded; uniform_int keeps both ends, here
    // -3 to 3.
    const double real = source.uniform(5.0, 2.0);  // reversed bounds
    EXPECT_GE(real, 2.0);
    EXPECT_LT(real, 5.0);
    const auto whole = source.uniform_int(3, -3);
    EXPECT_GE(whole, -3);
    EXPECT_LE(whole, 3);
  }
  // Equal bounds, zero spread and probabilities at or beyond 0 and 1 give fixed results.
  EXPECT_EQ(source.uniform(1.5, 1.5), 1.5);
  EXPECT_EQ(source.uniform_int(4, 4), 4);
  EXPECT_EQ(source.normal(3.0, 0.0), 3.0);
  EXPECT_FALSE(source.chance(0.0));
  EXPECT_FALSE(source.chance(-1.0));
  EXPECT_TRUE(source.chance(1.0));
}

}  // namespace
