// The VM's stores of small blocks and of freed large blocks, underneath its
// allocator.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "luau/core/large_blocks.h"
#include "luau/core/small_blocks.h"

namespace hv::luau {
namespace {

// Blocks of every size, taken and given back in a random order across many
// slabs: each is aligned, holds its whole size without touching another
// (every byte keeps the pattern written into it), and a freed block serves
// the next request of its class.
TEST(SmallBlocks, BlocksHoldTheirSizeApartFromEachOther) {
  SmallBlocks store;
  struct Held {
    unsigned char* p;
    size_t size;
    unsigned char fill;
  };
  std::vector<Held> held;
  std::mt19937 rng(7);
  auto check = [](const Held& h) {
    for (size_t i = 0; i < h.size; ++i)
      if (h.p[i] != h.fill) return false;
    return true;
  };
  for (int round = 0; round < 200000; ++round) {
    if (!held.empty() && rng() % 3 == 0) {
      size_t at = rng() % held.size();
      ASSERT_TRUE(check(held[at])) << "size " << held[at].size;
      store.give(held[at].p, held[at].size);
      held[at] = held.back();
      held.pop_back();
      continue;
    }
    size_t size = 1 + rng() % SmallBlocks::kLargest;
    auto* p = static_cast<unsigned char*>(store.take(size));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    auto fill = static_cast<unsigned char>(round);
    std::memset(p, fill, size);
    held.push_back({p, size, fill});
  }
  for (const Held& h : held) EXPECT_TRUE(check(h)) << "size " << h.size;
  EXPECT_GT(store.reserved(), 256u * 1024);  // the test went across slabs
}

TEST(SmallBlocks, AFreedBlockServesItsClassAgain) {
  SmallBlocks store;
  void* a = store.take(40);
  store.give(a, 40);
  EXPECT_EQ(store.take(33), a);  // 33 and 40 share the 48-byte class
  void* b = store.take(48);
  store.give(b, 48);
  EXPECT_NE(store.take(49), b);  // 49 needs the next class
}

TEST(SmallBlocks, SizeClasses) {
  struct Case {
    size_t a, b;
    bool same;
  };
  const Case cases[] = {{1, 16, true},   {16, 17, false}, {17, 32, true},  {100, 112, true},
                        {112, 113, false}, {497, 512, true}, {496, 497, false}};
  for (const Case& c : cases) EXPECT_EQ(SmallBlocks::same_class(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(LargeBlocks, KeepsBlocksBySizeWithinItsCapacity) {
  LargeBlocks kept(10000);
  void* a = std::malloc(4096);
  void* b = std::malloc(4096);
  void* c = std::malloc(3000);
  kept.give(a, 4096);
  kept.give(b, 4096);
  EXPECT_EQ(kept.kept(), 8192u);
  kept.give(c, 3000);  // beyond the capacity: freed, not kept
  EXPECT_EQ(kept.kept(), 8192u);
  EXPECT_EQ(kept.take(3000), nullptr);
  EXPECT_EQ(kept.take(4000), nullptr);  // only the exact size serves
  void* first = kept.take(4096);
  void* second = kept.take(4096);
  EXPECT_TRUE((first == a && second == b) || (first == b && second == a));
  EXPECT_EQ(kept.take(4096), nullptr);
  EXPECT_EQ(kept.kept(), 0u);
  std::free(first);
  std::free(second);
}

TEST(LargeBlocks, LoweringTheCapacityLetsGo) {
  LargeBlocks kept(1 << 20);
  kept.give(std::malloc(5000), 5000);
  kept.give(std::malloc(6000), 6000);
  kept.set_capacity(8000);
  EXPECT_LE(kept.kept(), 8000u);
  kept.set_capacity(0);
  EXPECT_EQ(kept.kept(), 0u);
  void* p = std::malloc(5000);
  kept.give(p, 5000);  // freed at once
  EXPECT_EQ(kept.take(5000), nullptr);
}

}  // namespace
}  // namespace hv::luau
