#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <utility>

#include "engine/world/id_index.h"

namespace hv::engine {
namespace {

// Removal shifts later members of a probe run back; a fixed seed of 0 and
// many keys make long runs and wrap-arounds likely.
TEST(IdIndex, MatchesAReferenceMapThroughInsertsAndErases) {
  for (uint64_t seed : {uint64_t{0}, uint64_t{0x9e3779b97f4a7c15}}) {
    IdIndex index(seed);
    std::unordered_map<uint64_t, uint32_t> ref;
    std::mt19937_64 rng(seed + 1);
    for (int step = 0; step < 50000; ++step) {
      const uint64_t key = 1 + rng() % 3000;
      if (rng() % 2) {
        const auto value = static_cast<uint32_t>(rng());
        index.set(key, value);
        ref[key] = value;
      } else {
        auto erased = index.erase(key);
        auto it = ref.find(key);
        ASSERT_EQ(erased.has_value(), it != ref.end());
        if (it != ref.end()) {
          ASSERT_EQ(*erased, it->second);
          ref.erase(it);
        }
      }
    }
    ASSERT_EQ(index.size(), ref.size());
    for (uint64_t key = 1; key <= 3000; ++key) {
      auto it = ref.find(key);
      auto found = index.find(key);
      ASSERT_EQ(found.has_value(), it != ref.end()) << key;
      if (found) {
        ASSERT_EQ(*found, it->second);
      }
    }
  }
}

TEST(IdIndex, KeyZeroIsNeverStored) {
  IdIndex index;
  index.set(0, 5);
  EXPECT_EQ(index.find_or_add(0, 6), (std::pair<uint32_t, bool>{6, false}));
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.find(0));
  EXPECT_FALSE(index.erase(0));
}

// find_or_add keeps the first value a key was given, through growth and
// through clears that keep the slots: a cleared index holds nothing of
// the keys before.
TEST(IdIndex, FindOrAddKeepsTheFirstValueAcrossGrowthAndClears) {
  IdIndex index;
  for (int round = 0; round < 3; ++round) {
    for (uint32_t k = 1; k <= 500; ++k) {
      const uint64_t key = (uint64_t{k % 37} << 32) | (k + round);
      EXPECT_EQ(index.find_or_add(key, k), (std::pair<uint32_t, bool>{k, true})) << k;
      EXPECT_EQ(index.find_or_add(key, k + 1000), (std::pair<uint32_t, bool>{k, false})) << k;
    }
    EXPECT_EQ(index.size(), 500u);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.find((uint64_t{1} << 32) | 1));
  }
}

}  // namespace
}  // namespace hv::engine
