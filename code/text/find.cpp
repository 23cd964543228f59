#include "code/text/find.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "code/text/byte_words.h"
#include "platform/text/ascii_case.h"

namespace hv::code {

namespace {

// A-Z to a-z, eight bytes at a time; bytes of multi-byte characters have
// their top bit set and stay as they are.
uint64_t fold_word(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t seven = w & ~kHigh;
  const uint64_t above_z = seven + (0x7F - 'Z') * kOnes;
  const uint64_t from_a = seven + (0x80 - 'A') * kOnes;
  const uint64_t upper = ~w & (from_a ^ above_z) & kHigh;
  return w | (upper >> 2);
}

void fold_into(const char* from, std::size_t n, char* to) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, from + i, 8);
    w = fold_word(w);
    std::memcpy(to + i, &w, 8);
  }
  for (; i < n; ++i) to[i] = ascii_lower(from[i]);
}

// Where `needle` (two bytes or more) first lies in the n bytes at `hay`, or
// n. Sixteen places are tested at once on the needle's first and last
// bytes; only the places that pass both are compared whole. Text seldom
// has both at the needle's distance, so few are.
std::size_t first_place(const char* hay, std::size_t n, std::string_view needle) {
  using byte_words::Lanes;
  const std::size_t m = needle.size();
  if (m > n) return n;
  const auto first = static_cast<unsigned char>(needle.front()), last = static_cast<unsigned char>(needle.back());
  std::size_t i = 0;
  for (; i + (m - 1) + sizeof(Lanes) <= n; i += sizeof(Lanes)) {
    const auto both = (byte_words::load_lanes(hay + i) == first) & (byte_words::load_lanes(hay + i + m - 1) == last);
    static_assert(std::endian::native == std::endian::little, "lane k is byte k of its half");
    uint64_t halves[2];
    std::memcpy(halves, &both, sizeof halves);
    for (int h = 0; h < 2; ++h)
      for (uint64_t w = halves[h]; w != 0;) {
        const int k = std::countr_zero(w) / 8;
        const std::size_t at = i + std::size_t(8 * h + k);
        if (std::memcmp(hay + at + 1, needle.data() + 1, m - 2) == 0) return at;
        w &= ~(uint64_t(0xFF) << (8 * k));
      }
  }
  const void* found = ::memmem(hay + i, n - i, needle.data(), m);
  return found ? std::size_t(static_cast<const char*>(found) - hay) : n;
}

// The first place of `needle` (one byte or more) in the n bytes at `hay`,
// or n.
std::size_t find_bytes(const char* hay, std::size_t n, std::string_view needle) {
  if (needle.size() == 1) {
    const void* found = std::memchr(hay, needle.front(), n);
    return found ? std::size_t(static_cast<const char*>(found) - hay) : n;
  }
  return first_place(hay, n, needle);
}

}  // namespace

// Folding only ASCII letters leaves every byte of a multi-byte character
// alone, and a match of valid UTF-8 always begins on a character boundary,
// so the scan runs over bytes and counts characters between matches.
// Without match case the text is folded a block at a time, so no copy of a
// large text is made.
std::vector<std::pair<std::size_t, std::size_t>> find_all_byte_matches(std::string_view text, std::string_view query,
                                                                       bool match_case) {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  const std::size_t m = query.size(), n = text.size();
  if (m == 0 || m > n) return matches;
  if (match_case) {
    for (std::size_t at = 0; at + m <= n;) {
      const std::size_t offset = at + find_bytes(text.data() + at, n - at, query);
      if (offset == n) break;
      matches.emplace_back(offset, offset + m);
      at = offset + m;
    }
    return matches;
  }
  const std::string folded_query = ascii_lower(query);
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block(kBlock + m, '\0');
  std::size_t at = 0;  // no match starts before this
  for (std::size_t start = 0; start + m <= n; start += kBlock) {
    // Matches that begin in [start, start + kBlock), whole.
    const std::size_t length = std::min(n - start, kBlock + m - 1);
    fold_into(text.data() + start, length, block.data());
    std::size_t local = at > start ? at - start : 0;
    while (local + m <= length && local < kBlock) {
      const std::size_t k = local + find_bytes(block.data() + local, length - local, folded_query);
      if (k >= kBlock || k + m > length) break;
      matches.emplace_back(start + k, start + k + m);
      local = k + m;
      at = start + local;
    }
  }
  return matches;
}

std::vector<CharRange> find_all_matches(std::string_view text, std::string_view query, bool match_case) {
  const auto bytes = find_all_byte_matches(text, query, match_case);
  std::vector<CharRange> matches;
  matches.reserve(bytes.size());
  const uint64_t query_chars = char_count(query);
  std::size_t counted_to = 0;
  uint64_t chars = 0;
  for (const auto& [at, end] : bytes) {
    chars += char_count(text.substr(counted_to, at - counted_to));
    matches.push_back({chars, chars + query_chars});
    chars += query_chars;
    counted_to = end;
  }
  return matches;
}

}  // namespace hv::code
