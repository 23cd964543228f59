#pragma once
// SipHash-1-3: the 64-bit keyed hash, one compression round per 8-byte word
// and three finishing rounds; fed in pieces so that callers can hash a text
// and a terminator without joining them.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hv::ui {

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);

  void write(const void* data, std::size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  uint64_t finish() const;

 private:
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // bytes not yet making a whole word, little-endian
  std::size_t length_ = 0;
};

}  // namespace hv::ui
