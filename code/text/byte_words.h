#pragma once
// Eight bytes of text at a time: the character counting and the counting of
// lines read a word, then find its continuation bytes and line feeds in it
// with a few operations instead of a loop over its bytes.

#include <cstdint>
#include <cstring>

namespace hv::code::byte_words {

inline uint64_t load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Continuation bytes (10xxxxxx) among eight, as a 1 in each such byte.
inline uint64_t continuation_ones(uint64_t w) { return (w & ~(w << 1) & 0x8080808080808080ull) >> 7; }

// The sum of the eight bytes of `ones`, each at most 31.
inline int byte_sum(uint64_t ones) { return static_cast<int>((ones * 0x0101010101010101ull) >> 56); }

inline int starts_in(uint64_t w) { return 8 - byte_sum(continuation_ones(w)); }

// The line feeds among eight, as the top bit of each such byte (exact: no
// other byte is marked).
inline uint64_t feed_bits(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t t = w ^ 0x0A0A0A0A0A0A0A0Aull;
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Sixteen bytes at a time, as lanes of one vector register: a comparison
// of lanes gives all ones in each lane where it holds.
using Lanes = unsigned char __attribute__((vector_size(16)));
using SignedLanes = signed char __attribute__((vector_size(16)));

inline Lanes load_lanes(const char* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// 1 in each lane that holds `byte`, else 0.
inline Lanes ones_where_byte(Lanes v, char byte) {
  return reinterpret_cast<Lanes>(v == static_cast<unsigned char>(byte)) & 1;
}

// 1 in each lane that holds a continuation byte (10xxxxxx), else 0.
inline Lanes continuation_lanes(Lanes v) { return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) < -64) & 1; }

// The sum of the sixteen lanes.
inline uint64_t lane_sum(Lanes v) {
  uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  const auto sum = [](uint64_t w) {
    return (((w & kEvenBytes) + ((w >> 8) & kEvenBytes)) * 0x0001000100010001ull) >> 48;
  };
  return sum(halves[0]) + sum(halves[1]);
}

// Lanes summed over up to 255 steps cannot overflow.
inline constexpr int kLaneSteps = 255;

}  // namespace hv::code::byte_words
