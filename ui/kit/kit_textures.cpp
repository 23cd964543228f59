/*
 * Gives each named image a texture handle and queues its pixels in the KitRecord until
 * take_kit_texture_uploads moves them out.
 */
#include <algorithm>

#include "ui/kit/kit.h"

namespace hv::ui {

namespace {

// Apart from the other user textures of the renderer by a high tag.
constexpr uint64_t kKitTextureTag = uint64_t{0x4B} << 56;  // "K"

}  // namespace

ImTextureID kit_texture(std::string_view name, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) {
  KitRecord* record = kit_record();
  if (!record) return nullptr;
  // The first call for a name wins: later pixels or sizes under it are ignored.
  if (auto it = record->textures.find(std::string(name)); it != record->textures.end()) return it->second;
  // Counting from the map's size keeps numbers unique only while no entry is erased.
  const uint64_t number = kKitTextureTag | (record->textures.size() + 1);
  ImTextureID handle = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(number));
  record->textures.emplace(std::string(name), handle);
  KitTextureUpload upload{number, width, height, {}};
  // Bytes beyond width * height * 4 are dropped; shorter input stays short.
  upload.rgba.assign(rgba.begin(), rgba.begin() + std::min<size_t>(rgba.size(), size_t(width) * height * 4));
  record->texture_uploads.push_back(std::move(upload));
  return handle;
}

std::vector<KitTextureUpload> take_kit_texture_uploads() {
  KitRecord* record = kit_record();
  if (!record) return {};
  return std::exchange(record->texture_uploads, {});
}

}  // namespace hv::ui
