#pragma once
// The game UI's pictures as toolkit textures: each decoded image is
// uploaded once per UI context, as a whole image, and found again by its
// id; the uploads wait here until the frame's output takes them.

#include <cstdint>
#include <unordered_map>

#include <imgui.h>

#include "engine/game_ui/screen_def.h"
#include "render/ui/ui_output.h"

namespace hv::shell {

// The renderer's id of the texture "game-ui-<id>": kept apart from the
// other user textures by a high tag.
render::TextureId game_ui_texture_id(uint64_t image_id);

class GameUiTextures {
 public:
  // The toolkit handle of the picture; the first call for an id queues its
  // upload (premultiplied RGBA8, linear filtering, clamped edges).
  ImTextureID texture(const engine::UiImage& image);
  // Moves the queued uploads into the frame's texture changes.
  void take_uploads(render::TextureUpdates& into);

 private:
  std::unordered_map<uint64_t, ImTextureID> handles_;
  render::TextureUpdates pending_;
};

}  // namespace hv::shell
