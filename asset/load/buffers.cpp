/*
 * Gathers the bytes of all buffers into one LoadedBuffers, whose data entries are views into its
 * own storage or into the caller's blob. A buffer's URI decides its source (none, data: or a file
 * name), and then every source goes through the same length check and padding. The first failure
 * ends the load, so on success data has one entry per buffer, in document order.
 */
#include "asset/load/buffers.h"

#include <map>

#include "asset/load/base64.h"

namespace hv::asset::gltf {

Result<std::string> data_uri_bytes(std::string_view uri) {
  // The caller must have checked for the 5-character prefix: substr throws on a shorter string.
  std::string_view rest = uri.substr(5);  // after "data:"
  const std::size_t marker = rest.find(";base64,");
  if (marker != std::string_view::npos) rest = rest.substr(marker + 8);
  return decode_base64(rest);
}

ImportResult<LoadedBuffers> load_buffers(const Document& doc, std::optional<std::string_view> blob,
                                         ModelFolder& folder, MemoryBudget& budget) {
  LoadedBuffers out;
  out.data.reserve(doc.buffers.size());
  // One file named by several buffers is read once.
  std::map<std::string, std::string_view, std::less<>> files;
  auto fail_with = [](std::string text) { return std::unexpected(ImportError::gltf(text)); };
  auto keep = [&](std::string bytes) -> std::string_view {
    out.storage.push_back(std::move(bytes));
    return out.storage.back();
  };

  for (std::size_t i = 0; i < doc.buffers.size(); ++i) {
    const Buffer& buffer = doc.buffers[i];
    std::string_view bytes;
    if (!buffer.uri) {
      if (!blob) return fail_with("missing binary portion of binary glTF");
      bytes = *blob;
      // The chunk can be taken once; a second buffer without a URI then fails as missing.
      blob.reset();
    } else if (buffer.uri->starts_with("data:")) {
      Result<std::string> decoded = data_uri_bytes(*buffer.uri);
      if (!decoded) return fail_with(decoded.error().message);
      if (!budget.take(decoded->size())) return std::unexpected(over_budget());
      bytes = keep(std::move(*decoded));
    } else if (buffer.uri->find(':') != std::string::npos) {
      // Any colon counts as a scheme here, so a file name that contains one is refused as well.
      return fail_with("unsupported URI scheme");
    } else if (auto seen = files.find(*buffer.uri); seen != files.end()) {
      bytes = seen->second;
    } else {
      ImportResult<std::string> read = folder.read(*buffer.uri);
      if (!read) return std::unexpected(read.error());
      if (!budget.take(read->size())) return std::unexpected(over_budget());
      bytes = keep(std::move(*read));
      files.emplace(*buffer.uri, bytes);
    }
    // 5 bytes count as 8, so a byteLength of 7 passes and 9 fails. The 64-bit sum cannot wrap
    // where size_t has 32 bits.
    const std::uint64_t padded = (std::uint64_t{bytes.size()} + 3) / 4 * 4;
    if (padded < buffer.byte_length) {
      return fail_with("buffer " + std::to_string(i) + ": expected " + std::to_string(buffer.byte_length) +
                       " bytes but received " + std::to_string(padded) + " bytes");
    }
    if (padded != bytes.size()) {
      std::string copy(bytes);
      copy.resize(static_cast<std::size_t>(padded), '\0');
      bytes = keep(std::move(copy));
    }
    out.data.push_back(bytes);
  }
  return out;
}

}  // namespace hv::asset::gltf
