#pragma once
// Where the frame meets the scene renderer: the simulation's mesh, material
// and texture uploads go into its tables, and each frame's draw list,
// lighting and view are prepared into the shadow and scene passes the
// frame presents. The window keeps each mesh's bounding radius beside the
// renderer's mesh list, at the same id, for the culling.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/math/vec.h"
#include "engine/sim/sim_message.h"
#include "engine/sky/environment.h"
#include "render/cull/drawn_pick.h"
#include "render/cull/frame_cull.h"
#include "render/gpu/quality.h"
#include "render/present/frame.h"
#include "render/present/scene_passes.h"
#include "render/scene/scene_renderer.h"

namespace hv::engine {
struct FrameInfo;
}

namespace hv::shell {

struct ViewMatrices {
  engine::Mat4 view, proj;
  engine::Vec3 position;
  bool eyes = false;  // a headset's eyes draw from this frame too, each from its own place
};

// The scene renderer's budgets from the machine's quality tier.
render::RenderSettings scene_settings(const render::GpuInfo& info);

// The scene renderer on the window's GPU with its SMAA choice set. It
// touches no queue, so start-up makes it on a worker.
render::RenderResult<std::unique_ptr<render::SceneRenderer>> make_scene_renderer(
    const render::GpuContext& gpu, VkFormat output_format, const render::RenderSettings& settings, bool smaa);

class SceneLink {
 public:
  SceneLink() = default;
  // Waits for the eyes' jobs still running.
  ~SceneLink();
  SceneLink(const SceneLink&) = delete;
  SceneLink& operator=(const SceneLink&) = delete;

  // Takes the scene renderer start-up made, before any frame.
  void take_renderer(std::unique_ptr<render::SceneRenderer> renderer);

  // A texture, material or mesh upload from the simulation. A failure ends
  // the frame loop; what the message changed before it stays changed.
  render::RenderStatus take_upload(engine::SimMessage message);
  // The texture's entry made empty: what it showed is drawn without it.
  void clear_texture(uint32_t id);

  // The one hand-over of a frame's draw input, and what is drawn over it,
  // to the scene renderer; the passes then draw it, shaded as `mode` says.
  render::RenderStatus prepare_scene(const render::DrawList& draw_list, const render::FrameOverlays& overlays,
                                     const engine::Environment& lighting, const ViewMatrices& view, float seconds,
                                     render::ShadingMode mode = render::ShadingMode::Lit);
  // A frame that draws no world: the last one's passes go, and nothing
  // reads its prepared frame any more.
  void drop_frame();
  // This frame's shadow and scene passes after prepare_scene; none after
  // drop_frame.
  render::FramePasses* passes();
  // Starts binning the prepared frame's lights for each of a headset's
  // eyes on the worker pool, one job an eye, while the caller goes on; only
  // after prepare_scene. record_eye with one of these cameras waits for its
  // job and draws with what it binned.
  void bin_eye_lights(std::span<const render::CameraView> cameras);
  // The prepared frame drawn again for a headset's eye from its own camera
  // into `target`, the shadow layers first when asked; only after
  // prepare_scene. A worker may call it, and bin_eye_lights, while nothing
  // else uses the link. The counts of the passes that ran.
  render::RenderResult<render::DrawStats> record_eye(render::CommandRecorder& recorder,
                                                     const render::CameraView& camera, render::TrackedImage& target,
                                                     bool with_shadows);

  // The entity that `instances`, as a frame drew them, show nearest along
  // the ray, through the meshes' own triangles; none before the renderer.
  std::optional<render::DrawnHit> pick(std::span<const render::FrameInstance> instances,
                                       const render::PickRay& ray) const;

  // The bounding radius of every mesh, by mesh number.
  const std::vector<float>& mesh_radii() const { return mesh_radii_; }
  // Triangles the last presented frame drew (shadow layers and scene).
  uint64_t triangles() const;
  // The renderer's cluster level-of-detail and global-illumination
  // counts into the status `info` reports: meshes whose clusters arrived,
  // builds under way, and the newest GI pass's figures.
  void report_counts(engine::FrameInfo& status) const;
  // The scene's sample count and SMAA switch.
  uint32_t samples() const { return renderer_ ? renderer_->samples : 1; }
  bool smaa() const { return renderer_ && renderer_->smaa; }

 private:
  render::RenderStatus take_mesh(const engine::MeshUpload& upload);

  // One eye's lights, binned by a worker from the prepared frame.
  struct BinnedEye {
    render::CameraView camera;
    render::LightClusters clusters;
    std::unique_ptr<render::FrameJobs> job;
  };
  // Every eye job has ended: none reads the prepared frame any more.
  void join_eye_jobs();

  std::unique_ptr<render::SceneRenderer> renderer_;
  std::vector<float> mesh_radii_;
  std::optional<render::PreparedFrame> prepared_;
  std::optional<render::ScenePasses> passes_;
  // After the prepared frame, so that its jobs end before it goes.
  std::vector<std::unique_ptr<BinnedEye>> binned_eyes_;

};

}  // namespace hv::shell
