#include "shell/app/scene_link.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace hv::shell {

render::RenderStatus SceneLink::prepare_scene(const render::DrawList&, const engine::Environment& lighting,
                                              const ViewMatrices&, float) {
  clear_ = lighting.sky_horizon;
  return {};
}

void SceneLink::set_radius(uint32_t id, const engine::Mesh& mesh) {
  float radius = 0;
  for (const engine::Vertex& v : mesh.vertices) radius = std::max(radius, engine::length(v.position));
  if (mesh_radii_.size() <= id) mesh_radii_.resize(size_t(id) + 1, 0.0f);
  mesh_radii_[id] = radius;
}

void SceneLink::take_upload(engine::SimMessage message) {
  auto* upload = std::get_if<engine::sim::MeshUploadMessage>(&message);
  if (!upload) return;
  std::visit(
      [&](const auto& u) {
        if constexpr (std::is_same_v<std::decay_t<decltype(u)>, engine::MeshAdd>)
          set_radius(static_cast<uint32_t>(mesh_radii_.size()), u.mesh);
        else
          set_radius(u.id, u.mesh);
      },
      upload->mesh);
}

render::RenderStatus SceneLink::record_shadows(render::CommandRecorder&) { return {}; }

render::RenderStatus SceneLink::record_scene(render::CommandRecorder& recorder, render::TrackedImage& target) {
  render::RenderingSetup setup;
  setup.colors = {render::ColorAttachment{&target, VkClearColorValue{{clear_.x, clear_.y, clear_.z, 1.0f}}}};
  setup.extent = target.extent;
  recorder.begin_rendering(setup);
  recorder.end_rendering();
  return {};
}

}  // namespace hv::shell
