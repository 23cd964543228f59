#include "platform/text/base64.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <memory>

namespace hv {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint16_t kBadPair = 0xffff;

// The twelve bits of every pair of symbols, indexed by the pair's two bytes
// as they lie in memory (the first in the low byte); a pair with a byte
// outside the alphabet has bits no valid pair has. A group of four symbols
// is then two loads.
const std::array<std::uint16_t, 65536>& pair_table() {
  static const auto table = [] {
    std::array<std::uint8_t, 256> one{};
    one.fill(0xff);
    for (std::uint8_t i = 0; i < 64; ++i) one[static_cast<unsigned char>(kAlphabet[i])] = i;
    auto t = std::make_unique<std::array<std::uint16_t, 65536>>();
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        (*t)[a | b << 8] = one[a] == 0xff || one[b] == 0xff ? kBadPair : static_cast<std::uint16_t>(one[a] << 6 | one[b]);
      }
    }
    return t;
  }();
  return *table;
}

inline std::uint16_t pair_at(const std::array<std::uint16_t, 65536>& t, const unsigned char* p) {
  return t[static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8];
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &size, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

bool decode_base64_into(std::string_view text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  const auto& table = pair_table();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t groups = text.size() / 4;
  std::size_t pad = 0;
  if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  // Three "=" in the last group: its second symbol would be padding too.
  if (pad == 2 && text[text.size() - 3] == '=') return false;
  out.resize(groups * 3 - pad);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const std::size_t whole = pad == 0 ? groups : groups - 1;
  std::uint16_t seen = 0;
  for (std::size_t g = 0; g < whole; ++g, in += 4, dst += 3) {
    const std::uint16_t hi = pair_at(table, in), lo = pair_at(table, in + 2);
    seen |= hi | lo;
    const std::uint32_t v = std::uint32_t{hi} << 12 | lo;
    dst[0] = static_cast<unsigned char>(v >> 16);
    dst[1] = static_cast<unsigned char>(v >> 8);
    dst[2] = static_cast<unsigned char>(v);
  }
  // Valid pairs have twelve bits; one bad pair anywhere sets the rest.
  if (seen >> 12) {
    out.clear();
    return false;
  }
  if (pad != 0) {
    const std::uint16_t hi = pair_at(table, in);
    unsigned char last[2] = {in[2], 'A'};
    const std::uint16_t lo = pad == 1 ? pair_at(table, last) : 0;
    if ((hi | lo) >> 12) {
      out.clear();
      return false;
    }
    const std::uint32_t v = std::uint32_t{hi} << 12 | lo;
    dst[0] = static_cast<unsigned char>(v >> 16);
    if (pad == 1) dst[1] = static_cast<unsigned char>(v >> 8);
  }
  return true;
}

std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  if (!decode_base64_into(text, out)) return std::nullopt;
  return out;
}

}  // namespace hv
