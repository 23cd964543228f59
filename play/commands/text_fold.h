#pragma once
// Letter case folding for the commands' name and text filters.

#include <string>
#include <string_view>

namespace hv::play {

// A-Z folded to a-z; every other byte unchanged.
inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace hv::play
