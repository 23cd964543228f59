#pragma once
// A prepared scene frame as a window frame's passes: the shadow layers
// once, then the main pass and post chain on each image the frame asks for.

#include "render/present/frame.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {

class ScenePasses : public FramePasses {
 public:
  ScenePasses(SceneRenderer& renderer, const PreparedFrame& frame, const CameraView& camera)
      : renderer_(renderer), frame_(frame), camera_(camera) {}

  RenderStatus record_shadows(CommandRecorder& recorder) override;
  RenderStatus record_scene(CommandRecorder& recorder, TrackedImage& target, PostOverlay* overlay,
                            std::optional<VkRect2D> area) override;

  // The shadow layers' counters and the last scene view's.
  DrawStats shadow_stats, scene_stats;

 private:
  SceneRenderer& renderer_;
  const PreparedFrame& frame_;
  CameraView camera_;
};

}  // namespace hv::render
