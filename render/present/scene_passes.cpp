/*
 * Passes a window frame's recording calls on to the scene renderer and keeps the draw counters
 * they return; a recording that fails returns its error and leaves the earlier counters as they
 * were.
 */
#include "render/present/scene_passes.h"

namespace hv::render {

RenderStatus ScenePasses::record_shadows(CommandRecorder& recorder) {
  auto drawn = renderer_.record_shadows(recorder, frame_);
  if (!drawn) return std::unexpected(drawn.error());
  shadow_stats = *drawn;
  return {};
}

RenderStatus ScenePasses::record_scene(CommandRecorder& recorder, TrackedImage& target, PostOverlay* overlay,
                                       std::optional<VkRect2D> area) {
  auto drawn = renderer_.record_scene(recorder, frame_, camera_, target, nullptr, overlay, area);
  if (!drawn) return std::unexpected(drawn.error());
  scene_stats = *drawn;
  return {};
}

}  // namespace hv::render
