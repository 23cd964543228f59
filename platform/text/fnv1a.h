#pragma once
// The 64-bit FNV-1a hash: content hashes of synced files and the folder
// names keyed by a project's path.

#include <cstdint>
#include <string_view>

namespace hv {

inline constexpr std::uint64_t kFnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;

// Continues `hash` over `bytes`, so a long file can be hashed in pieces.
inline std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv1aBasis) {
  for (unsigned char b : bytes) {
    hash ^= b;
    hash *= kFnv1aPrime;
  }
  return hash;
}

}  // namespace hv
