#include "platform/os/keyed_hash.h"

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/os/random.h"

namespace hv {

KeyedHash::KeyedHash() { random_bytes(std::as_writable_bytes(std::span(key_))); }

std::size_t KeyedHash::operator()(std::string_view text) const {
  static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key_.data());
  std::uint64_t v = 0;
  std::memcpy(&v, out, sizeof v);
  return static_cast<std::size_t>(v);
}

}  // namespace hv
