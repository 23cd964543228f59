#pragma once
// Where the frame meets the scene renderer: the draw list, lighting and
// view of each frame, and the simulation's texture, material and mesh
// uploads. Until the scene renderer is linked here the scene pass clears
// the window to the sky's horizon colour and the uploads only keep the
// meshes' bounding radii, which the culling needs.

#include <cstdint>
#include <vector>

#include "engine/math/vec.h"
#include "engine/sim/sim_message.h"
#include "engine/sky/environment.h"
#include "render/cull/frame_cull.h"
#include "render/present/frame.h"

namespace hv::shell {

struct ViewMatrices {
  engine::Mat4 view, proj;
  engine::Vec3 position;
};

class SceneLink : public render::FramePasses {
 public:
  // The one hand-over of a frame's draw input to the scene renderer.
  render::RenderStatus prepare_scene(const render::DrawList& draw_list, const engine::Environment& lighting,
                                     const ViewMatrices& view, float seconds);
  // A texture, material or mesh upload from the simulation.
  void take_upload(engine::SimMessage message);

  // The bounding radius of every mesh, by mesh number.
  const std::vector<float>& mesh_radii() const { return mesh_radii_; }
  // What the last frame drew.
  uint64_t triangles() const { return 0; }

  render::RenderStatus record_shadows(render::CommandRecorder& recorder) override;
  render::RenderStatus record_scene(render::CommandRecorder& recorder, render::TrackedImage& target) override;

 private:
  void set_radius(uint32_t id, const engine::Mesh& mesh);

  std::vector<float> mesh_radii_;
  engine::Vec3 clear_{0.62f, 0.72f, 0.86f};
};

}  // namespace hv::shell
