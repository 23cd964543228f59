#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/threads/line_vector.h"

namespace hv {
namespace {

// The cache lines [first, last) a vector's memory covers.
template <class T>
std::pair<std::uintptr_t, std::uintptr_t> lines_of(const LineVector<T>& v) {
  const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
  const auto end = begin + v.capacity() * sizeof(T);
  return {begin / kCacheLine, (end + kCacheLine - 1) / kCacheLine};
}

TEST(LineVector, SmallListsMadeOneAfterAnotherNeverShareALine) {
  // Small lists, as one per piece of work; plain vectors of these sizes
  // lie a few bytes apart.
  std::vector<LineVector<std::uint32_t>> words;
  std::vector<LineVector<char>> bytes;
  for (std::size_t n = 1; n <= 40; ++n) {
    words.emplace_back(n);
    bytes.emplace_back(n * 3);
  }
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> lines;
  for (const auto& v : words) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kCacheLine, 0u);
    lines.push_back(lines_of(v));
  }
  for (const auto& v : bytes) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kCacheLine, 0u);
    lines.push_back(lines_of(v));
  }
  std::sort(lines.begin(), lines.end());
  for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_LE(lines[k - 1].second, lines[k].first) << k;
}

TEST(LineVector, GrowsAndKeepsItsValuesAsAVectorDoes) {
  LineVector<std::uint64_t> v;
  for (std::uint64_t k = 0; k < 1000; ++k) v.push_back(k * k);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kCacheLine, 0u);
  for (std::uint64_t k = 0; k < 1000; ++k) ASSERT_EQ(v[k], k * k);
  LineVector<std::uint64_t> moved = std::move(v);
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_EQ(moved[999], 999u * 999u);
}

}  // namespace
}  // namespace hv
