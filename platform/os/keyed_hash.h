#pragma once
// A string hash keyed by random bytes drawn when it is made (SipHash), for
// tables whose keys come from outside: nobody can choose keys that all land
// in one bucket.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

class KeyedHash {
 public:
  KeyedHash();
  std::size_t operator()(std::string_view text) const;
  std::size_t operator()(const std::string& text) const { return (*this)(std::string_view(text)); }

 private:
  std::array<unsigned char, 16> key_{};
};

}  // namespace hv
