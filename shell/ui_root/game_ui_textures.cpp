/*
 * Gives each image a tagged texture number and queues its pixels on first use, until
 * take_uploads() hands them to the frame.
 */
#include "shell/ui_root/game_ui_textures.h"

#include "render/ui/imgui_adapter.h"

namespace hv::shell {

namespace {

constexpr uint64_t kGameUiTextureTag = uint64_t{0x47} << 56;  // "G"

}  // namespace

render::TextureId game_ui_texture_id(uint64_t image_id) {
  // The tag fills the top byte and the image id the lower 56 bits: id 5 gives 0x4700000000000005.
  return {render::TextureId::Kind::User, kGameUiTextureTag | (image_id & ((uint64_t{1} << 56) - 1))};
}

ImTextureID GameUiTextures::texture(const engine::UiImage& image) {
  const render::TextureId id = game_ui_texture_id(image.id);
  // The adapter turns the handle's address value back into the same number.
  ImTextureID handle = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(id.number));
  // The handle outlives the queue, so an id already uploaded is not queued again.
  if (handles_.emplace(image.id, handle).second) {
    pending_[id].push_back(render::premultiplied_image(image.rgba, image.width, image.height));
  }
  return handle;
}

void GameUiTextures::take_uploads(render::TextureUpdates& into) {
  for (auto& [id, deltas] : pending_)
    for (render::ImageDelta& d : deltas) into[id].push_back(std::move(d));
  pending_.clear();
}

}  // namespace hv::shell
