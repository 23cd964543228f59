/*
 * Cuts a binary container into a view of its JSON and, if there is one, a view of its binary
 * chunk. Nothing is copied, so the input bytes must outlive the parts. The header is checked
 * first, then the chunks in file order, and a size check comes before each group of reads.
 */
#include "asset/load/glb.h"

#include <cstdint>
#include <cstring>

namespace hv::asset::gltf {

namespace {

constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// Copies the bytes because `at` need not be aligned for a 32-bit read. The caller must have
// checked that four bytes are there.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);  // little-endian, as the host
  return v;
}

}  // namespace

bool is_glb(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "glTF"; }

Result<GlbParts> split_glb(std::string_view bytes) {
  if (bytes.size() < 12) return fail("failed to fill whole buffer");
  const std::uint64_t length = u32_at(bytes, 8);
  // The body is what the header's length promises after the header itself.
  if (length < 12 || length - 12 > bytes.size() - 12) return fail("could not completely read the object");
  if (u32_at(bytes, 4) != 2) return fail("unsupported version");
  // Bytes past the promised length are dropped: with a length of 40 the body is 28 bytes, even if
  // the input is longer.
  std::string_view body = bytes.substr(12, static_cast<std::size_t>(length - 12));

  if (body.size() < 8) return fail("failed to fill whole buffer");
  const std::uint32_t json_length = u32_at(body, 0);
  const std::uint32_t json_type = u32_at(body, 4);
  if (json_type == kBinChunk) return fail("was not expecting BIN\\0 chunk");
  if (json_type != kJsonChunk) return fail("unknown chunk type");
  if (json_length > body.size() - 8) return fail("JSON chunk length exceeds that of slice");
  GlbParts parts;
  parts.json = body.substr(8, json_length);
  // The JSON length is used as stored, without rounding, so padding must be counted in it. With a
  // 28-byte body and a JSON length of 12, 8 bytes stay, just enough for an empty binary chunk.
  body.remove_prefix(8 + static_cast<std::size_t>(json_length));

  // Fewer bytes than a chunk header after the JSON chunk: no binary chunk.
  if (body.size() < 8) return parts;
  const std::uint32_t bin_length = u32_at(body, 0);
  const std::uint32_t bin_type = u32_at(body, 4);
  if (bin_type == kJsonChunk) return fail("was not expecting JSON chunk");
  if (bin_type != kBinChunk) return fail("unknown chunk type");
  if (bin_length > body.size() - 8) return fail("BIN\\0 chunk length exceeds that of slice");
  parts.bin = body.substr(8, bin_length);
  return parts;
}

}  // namespace hv::asset::gltf
