#pragma once

#include <algorithm>
#include <string_view>

namespace hv::play {

// 1 to 64 bytes of ASCII letters, digits, `_` and `-`: the names of sounds,
// shop items and save slots, which become file names on every system.
inline bool is_asset_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace hv::play
