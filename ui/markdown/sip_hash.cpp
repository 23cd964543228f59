/*
 * Computes SipHash-1-3 over input given in pieces of any length. write() mixes whole words into
 * the four state values and keeps up to seven left-over bytes in tail_, so how the input is split
 * does not change the hash. finish() works on a copy of the state, so more can be written after
 * it.
 */
#include "ui/markdown/sip_hash.h"

#include <bit>

namespace hv::ui {

namespace {

struct SipLanes {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

}  // namespace

SipHasher13::SipHasher13(uint64_t k0, uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  SipLanes lanes{v0_, v1_, v2_, v3_};
  std::size_t i = 0;
  // Top up a partial word first, then whole words straight from the input.
  while (i < size && length_ % 8 != 0) {
    tail_ |= static_cast<uint64_t>(bytes[i++]) << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      lanes.compress(tail_);
      tail_ = 0;
    }
  }
  for (; i + 8 <= size; i += 8, length_ += 8) {
    uint64_t word = 0;
    for (int b = 0; b < 8; ++b) word |= static_cast<uint64_t>(bytes[i + b]) << (8 * b);
    lanes.compress(word);
  }
  // By now length_ is a multiple of 8 or the input is used up, so these bytes start at the bottom
  // of an empty tail_.
  for (; i < size; ++i, ++length_) tail_ |= static_cast<uint64_t>(bytes[i]) << (8 * (length_ % 8));
  v0_ = lanes.v0;
  v1_ = lanes.v1;
  v2_ = lanes.v2;
  v3_ = lanes.v3;
}

uint64_t SipHasher13::finish() const {
  SipLanes lanes{v0_, v1_, v2_, v3_};
  // The tail fills at most seven bytes, which leaves the top one for the length modulo 256.
  lanes.compress(tail_ | (static_cast<uint64_t>(length_ & 0xff) << 56));
  lanes.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) lanes.round();
  return lanes.v0 ^ lanes.v1 ^ lanes.v2 ^ lanes.v3;
}

}  // namespace hv::ui
