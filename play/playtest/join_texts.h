#pragma once
// Texts joined for a message: "a, b, c".

#include <string>
#include <string_view>

namespace hv::play {

template <class Texts>
std::string join_texts(const Texts& texts, std::string_view separator = ", ") {
  std::string out;
  bool first = true;
  for (const auto& t : texts) {
    if (!first) out += separator;
    out += t;
    first = false;
  }
  return out;
}

}  // namespace hv::play
