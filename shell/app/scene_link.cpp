/*
 * Feeds the simulation's uploads into the scene renderer's tables and turns each frame's draw list
 * into passes for the window and for a headset's eyes. take_renderer has to come first, since
 * uploads and prepare_scene work directly on renderer_. prepare_scene stores the frame in
 * prepared_ and builds passes_ over it, while eye jobs on pool threads read that same frame
 * through a raw pointer. For that reason the jobs are joined before the frame is dropped or
 * replaced.
 */
#include "shell/app/scene_link.h"

#include <string>
#include <type_traits>
#include <variant>

#include "engine/commands/dispatch.h"
#include "platform/threads/pool.h"

namespace hv::shell {

namespace {

render::CameraView camera_view(const ViewMatrices& view) {
  render::CameraView camera;
  camera.view = view.view.m;
  camera.proj = view.proj.m;
  camera.position = {view.position.x, view.position.y, view.position.z};
  camera.other_views = view.eyes;
  return camera;
}

}  // namespace

render::RenderSettings scene_settings(const render::GpuInfo& info) {
  render::RenderSettings settings;
  settings.upload_budget = info.uploads_per_frame;
  settings.samples = info.msaa;
  settings.shadow_size = info.shadow_size;
  settings.texture_size_limit = info.texture_limit;
  return settings;
}

render::RenderResult<std::unique_ptr<render::SceneRenderer>> make_scene_renderer(
    const render::GpuContext& gpu, VkFormat output_format, const render::RenderSettings& settings, bool smaa) {
  auto made = render::SceneRenderer::create(gpu, output_format, settings);
  if (!made) return std::unexpected(made.error());
  (*made)->set_view_option(smaa);
  return std::move(*made);
}

SceneLink::~SceneLink() { join_eye_jobs(); }

void SceneLink::take_renderer(std::unique_ptr<render::SceneRenderer> renderer) {
  renderer_ = std::move(renderer);
  // The built-in meshes hold the first ids; the simulation's come after them.
  mesh_radii_.clear();
  for (const render::GpuMesh& mesh : renderer_->meshes) mesh_radii_.push_back(mesh.radius);
}

render::RenderStatus SceneLink::take_upload(engine::SimMessage message) {
  if (auto* mesh = std::get_if<engine::sim::MeshUploadMessage>(&message)) return take_mesh(mesh->mesh);
  if (auto* material = std::get_if<engine::sim::MaterialUpdate>(&message)) {
    renderer_->set_material(material->index, material->material);
    return {};
  }
  // The window's loop diverts a texture that failed to build to clear_texture, so one that arrives
  // here holds a picture.
  if (auto* texture = std::get_if<engine::sim::TextureUpload>(&message))
    return renderer_->add_texture(texture->index, std::move(texture->texture));
  // Any other kind of message changes nothing and counts as success.
  return {};
}

void SceneLink::clear_texture(uint32_t id) { renderer_->clear_texture(id); }

std::optional<render::DrawnHit> SceneLink::pick(std::span<const render::FrameInstance> instances,
                                                const render::PickRay& ray) const {
  if (!renderer_) return std::nullopt;
  std::vector<render::PickMesh> meshes;
  meshes.reserve(renderer_->mesh_sources.size());
  for (const render::MeshSource& m : renderer_->mesh_sources) meshes.push_back({m.mesh.get(), m.radius});
  // Double-sided and blended materials are drawn without culling.
  std::vector<uint8_t> double_sided;
  double_sided.reserve(renderer_->materials.size());
  // A slot without data still gets its 0, so that the materials after it keep their index.
  for (const render::MaterialSlot& m : renderer_->materials)
    double_sided.push_back(m.data && render::material_variant(*m.data) != 0 ? 1 : 0);
  return render::pick_drawn(instances, meshes, double_sided, ray);
}

render::RenderStatus SceneLink::take_mesh(const engine::MeshUpload& upload) {
  // The radius is the one the upload measured.
  if (auto* added = std::get_if<engine::MeshAdd>(&upload)) {
    auto id = renderer_->add_mesh(added->mesh);
    if (!id) return std::unexpected(id.error());
    // Radius and mesh share an index only if add_mesh gives out the next id: with 5 radii held,
    // this one lands at index 5, so the id must be 5.
    mesh_radii_.push_back(renderer_->meshes[*id].radius);
    return {};
  }
  // std::get throws on any other alternative, so a further kind of upload needs its own branch
  // above.
  const auto& replaced = std::get<engine::MeshReplace>(upload);
  // A replacement of a mesh not made yet has nothing to replace.
  if (replaced.id >= mesh_radii_.size()) return {};
  if (auto done = renderer_->replace_mesh(replaced.id, replaced.mesh); !done) return done;
  // Written only once the renderer has taken the new mesh; after a failure the old mesh's radius
  // stands.
  mesh_radii_[replaced.id] = renderer_->meshes[replaced.id].radius;
  return {};
}

render::RenderStatus SceneLink::prepare_scene(const render::DrawList& draw_list, const render::FrameOverlays& overlays,
                                              const engine::Environment& lighting, const ViewMatrices& view,
                                              float seconds, render::ShadingMode mode) {
  // The last frame goes before the new one is tried, so after a failure passes() gives null rather
  // than stale passes.
  drop_frame();
  renderer_->view_mode = mode;
  const render::CameraView camera = camera_view(view);
  auto prepared = renderer_->prepare_frame(draw_list, lighting, camera, seconds, overlays);
  if (!prepared) return std::unexpected(prepared.error());
  prepared_.emplace(std::move(*prepared));
  // Built from the frame inside prepared_, not from the local result, which is moved from and ends
  // with this call.
  passes_.emplace(*renderer_, *prepared_, camera);
  return {};
}

void SceneLink::drop_frame() {
  // The order matters: jobs read prepared_ and write into their BinnedEye, so they end before
  // either is freed, and passes_ goes before the frame it was built over.
  join_eye_jobs();
  binned_eyes_.clear();
  passes_.reset();
  prepared_.reset();
}

render::FramePasses* SceneLink::passes() { return passes_ ? &*passes_ : nullptr; }

void SceneLink::join_eye_jobs() {
  // The entries stay in the list, so a job that record_eye has already joined is joined again
  // here.
  for (const auto& eye : binned_eyes_)
    if (eye->job) eye->job->join();
}

void SceneLink::bin_eye_lights(std::span<const render::CameraView> cameras) {
  join_eye_jobs();
  binned_eyes_.clear();
  if (!prepared_) return;
  for (const render::CameraView& camera : cameras) {
    // Each eye lives on the heap because its job keeps a raw pointer to it: when the vector grows,
    // only the unique_ptr moves.
    auto eye = std::make_unique<BinnedEye>();
    eye->camera = camera;
    eye->job = std::make_unique<render::FrameJobs>(global_pool());
    eye->job->start([eye = eye.get(), frame = &*prepared_] {
      eye->clusters = render::frame_light_clusters(*frame, eye->camera);
    });
    binned_eyes_.push_back(std::move(eye));
  }
}

render::RenderResult<render::DrawStats> SceneLink::record_eye(render::CommandRecorder& recorder,
                                                              const render::CameraView& camera,
                                                              render::TrackedImage& target, bool with_shadows) {
  if (!prepared_) return render::render_fail(render::RenderErrorKind::Resource, "no prepared frame to draw");
  render::DrawStats sum;
  if (with_shadows) {
    auto shadows = renderer_->record_shadows(recorder, *prepared_);
    if (!shadows) return std::unexpected(shadows.error());
    sum = *shadows;
  }
  // The lights binned ahead for this very camera, when there are some.
  const render::LightClusters* binned = nullptr;
  for (const auto& eye : binned_eyes_) {
    // The match is exact, so record_eye needs the very values given to bin_eye_lights; a last-bit
    // difference in one matrix leaves binned null.
    if (eye->camera.view != camera.view || eye->camera.proj != camera.proj || eye->camera.position != camera.position)
      continue;
    // The worker may still be writing the clusters until this returns.
    eye->job->join();
    binned = &eye->clusters;
    break;
  }
  auto scene = renderer_->record_scene(recorder, *prepared_, camera, target, binned);
  if (!scene) return std::unexpected(scene.error());
  // Adds to the shadow counts when there are some: 200 shadow and 900 scene triangles give 1100.
  sum.triangles += scene->triangles;
  sum.draw_calls += scene->draw_calls;
  sum.instances += scene->instances;
  return sum;
}

void SceneLink::report_counts(engine::FrameInfo& status) const {
  if (!renderer_) return;
  status.lod_meshes = 0;
  for (const render::GpuMesh& mesh : renderer_->meshes) status.lod_meshes += mesh.cluster_lod ? 1 : 0;
  status.lod_building = renderer_->lod_builds_pending;
  const auto& gi = renderer_->gi_stats;
  status.gi_voxels = gi.voxels;
  status.gi_probes = gi.lit_probes;
  status.gi_update_ms = gi.millis;
  status.gi_passes = gi.pass;
  status.gi_threads = gi.threads;
}

uint64_t SceneLink::triangles() const {
  // Triangles drawn by record_eye are not included; its caller gets them back and the window adds
  // them itself.
  return passes_ ? passes_->shadow_stats.triangles + passes_->scene_stats.triangles : 0;
}

}  // namespace hv::shell
