// The scene renderer on lavapipe: construction and its tables, mesh and
// material uploads, the draw loop's refusals and counters, the main pass's
// target checks and cache, and pictures of a reference scene read back by
// regions (sky, ground, a lit face, a sun shadow, a spot light's disc,
// cut-out and blended materials, fog, particles, a debug line and the view
// modes) with 1 and 4 samples and SMAA on and off. Pipelines compile
// slowly on lavapipe, so each sample count has one renderer for the program.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/texture_prep.h"
#include "engine/mesh/builtin_meshes.h"
#include "render/present/scene_passes.h"
#include "render/scene/scene_renderer.h"
#include "render/tests/gpu_fixture.h"
#include "render/ui/ui_renderer.h"

namespace hv::render {
namespace {

using testing::GpuTest;
using testing::Pixel;

constexpr VkFormat kSceneOutput = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkExtent2D kPicture{160, 120};
constexpr uint32_t kCube = 0, kPlane = 2;

GpuInstance placed(Vec3f at, Vec3f scale, Vec4f color = {1, 1, 1, 1}) {
  GpuInstance g;
  g.model = {scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, at[0], at[1], at[2], 1};
  g.color = color;
  g.params = {0, 0.6f, 0, 0};
  return g;
}

Mat4f reversed_perspective(float fovy, float aspect, float near) {
  const float f = 1 / std::tan(fovy / 2);
  return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, near, 0};
}

CameraView camera_at(Vec3f eye, Vec3f target) {
  CameraView c;
  const Vec3f forward = normalized_or({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}, {0, 0, -1});
  c.view = look_to(eye, forward, {0, 1, 0});
  c.proj = reversed_perspective(1.0472f, float(kPicture.width) / float(kPicture.height), 0.1f);
  c.position = eye;
  return c;
}

struct PixelAt {
  uint32_t x = 0, y = 0;
};

PixelAt project(const CameraView& c, Vec3f p, VkExtent2D extent = kPicture) {
  const Vec4f clip = mat_apply(mat_mul(c.proj, c.view), {p[0], p[1], p[2], 1});
  const float x = clip[0] / clip[3], y = clip[1] / clip[3];
  return {uint32_t((x * 0.5f + 0.5f) * float(extent.width)), uint32_t((0.5f - y * 0.5f) * float(extent.height))};
}

int brightness(Pixel p) { return p[0] + p[1] + p[2]; }

// One renderer per sample count for the whole program.
SceneRenderer& shared_renderer(const GpuContext& gpu, uint32_t samples) {
  static std::map<uint32_t, std::unique_ptr<SceneRenderer>> renderers;
  auto& slot = renderers[samples];
  if (!slot) {
    RenderSettings settings;
    settings.samples = samples;
    settings.shadow_size = 1024;
    auto made = SceneRenderer::create(gpu, kSceneOutput, settings);
    EXPECT_TRUE(made) << (made ? "" : render_error_text(made.error()));
    if (made) slot = std::move(*made);
  }
  return *slot;
}

// The sun's layers as a frame of `list` leaves them, each texel its cascade
// reads, layer after layer; with the frame's contents of each layer.
struct SunLayers {
  std::vector<float> read;
  std::array<uint64_t, kCascadeCount> contents{};
};

class SceneRendererTest : public GpuTest {
 protected:
  SceneRenderer& renderer(uint32_t samples = 1) { return shared_renderer(gpu(), samples); }

  // Prepares a frame of `list`, records its shadows and reads the sun's layers.
  SunLayers sun_layers(SceneRenderer& r, const DrawList& list, const engine::Environment& lighting,
                       const CameraView& camera) {
    SunLayers out;
    auto frame = r.prepare_frame(list, lighting, camera, 1.0f);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    if (!frame) return out;
    const std::vector<float> depths =
        read_depth_layers(r.sun_shadow.maps, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, [&](CommandRecorder& rec) {
          auto recorded = r.record_shadows(rec, *frame);
          ASSERT_TRUE(recorded) << recorded.error().text;
        });
    const uint32_t size = r.sun_shadow_size;
    if (depths.size() != size_t(size) * size * kCascadeCount) return out;
    for (size_t c = 0; c < kCascadeCount; ++c) {
      out.contents[c] = frame->cascade_contents[c];
      const LayerArea area = frame->cascades[c].read;
      for (uint32_t y = 0; y < area.height; ++y) {
        const auto row = depths.begin() + std::ptrdiff_t((c * size + y) * size);
        out.read.insert(out.read.end(), row, row + area.width);
      }
    }
    return out;
  }

  // Prepares, records shadows and the scene into an offscreen image and reads it back.
  // `bin_for`: the lights are binned ahead, for that camera, and handed to the pass.
  std::vector<uint8_t> picture(SceneRenderer& r, const DrawList& list, const engine::Environment& lighting,
                               const CameraView& camera, DrawStats* stats = nullptr,
                               const FrameOverlays& overlays = FrameOverlays{}, const CameraView* bin_for = nullptr) {
    auto frame = r.prepare_frame(list, lighting, camera, 1.0f, overlays);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    if (!frame) return {};
    std::optional<LightClusters> binned;
    if (bin_for) binned = frame_light_clusters(*frame, *bin_for);
    auto image = create_image(gpu().memory, kSceneOutput, kPicture,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                  VK_IMAGE_USAGE_SAMPLED_BIT);
    auto readback = create_buffer(gpu().memory, VkDeviceSize(kPicture.width) * kPicture.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    EXPECT_TRUE(image && readback);
    if (!image || !readback) return {};
    submit_and_wait([&](CommandRecorder& rec) {
      auto shadows = r.record_shadows(rec, *frame);
      EXPECT_TRUE(shadows) << (shadows ? "" : shadows.error().text);
      auto drawn = r.record_scene(rec, *frame, camera, (*image)->image, binned ? &*binned : nullptr);
      EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error().text);
      if (drawn && stats) *stats = *drawn;
      rec.copy_image_to_buffer((*image)->image, **readback);
    });
    EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
  }

  Pixel at(const std::vector<uint8_t>& pixels, PixelAt p) {
    return testing::pixel_at(pixels, kPicture.width, std::min(p.x, kPicture.width - 1),
                             std::min(p.y, kPicture.height - 1));
  }
};

// The reference scene: a large ground plane, a white cube, a sun from
// behind and to the left so the cube's shadow falls toward the camera.
struct ReferenceScene {
  DrawList list;
  engine::Environment lighting;
  CameraView camera = camera_at({0, 3, 10}, {0, 0.5f, 0});

  ReferenceScene() {
    list.instances = {placed({0, 0, 0}, {400, 1, 400}, {0.8f, 0.8f, 0.8f, 1}), placed({0, 1, 0}, {2, 2, 2})};
    list.slots = {0, 1};
    list.batches = {{kPlane, 0, 0, 1}, {kCube, 0, 1, 1}};
    list.shadow_batches = {{kCube, 0, 1, 1}};
    lighting.light_direction = {-0.5f, 1, -0.6f};
    lighting.light_intensity = 3;
    lighting.fog = 0;
    lighting.gi = 0;
    lighting.bloom = 0;
  }
};

// The reference scene at night: no sun, sky or ambient light, only a spot
// light pointing straight down at (-3, 0, 2).
struct NightSpot {
  DrawList list;
  engine::Environment lighting;

  explicit NightSpot(const ReferenceScene& day) : list(day.list), lighting(day.lighting) {
    lighting.light_intensity = 0;
    lighting.ambient = 0;
    lighting.sky_top = lighting.sky_horizon = lighting.ground = {0, 0, 0};
    FrameLight spot;
    spot.kind = kLightSpot;
    spot.position = {-3, 4, 2};
    spot.direction = {0, -1, 0};
    spot.angle = 0.35f;
    spot.inner_angle = 0.25f;
    spot.intensity = 60;
    spot.range = 12;
    list.lights = {spot};
  }
};

TEST_F(SceneRendererTest, ConstructionFillsTheTablesAndQueuesTheDefaultTextures) {
  SceneRenderer& r = renderer();
  EXPECT_EQ(r.meshes.size(), engine::kBuiltinMeshCount);
  EXPECT_EQ(r.mesh_sources.size(), engine::kBuiltinMeshCount);
  ASSERT_EQ(r.materials.size(), 1u);
  EXPECT_EQ(r.materials[0].data, engine::builtin_mesh_material());
  EXPECT_EQ(r.samples, 1u);
  EXPECT_EQ(r.sun_shadow_size, 1024u);
  EXPECT_EQ(r.sun_shadow.maps.layer_views.size(), 4u);
  EXPECT_EQ(r.local_shadow.maps.size, 4u);
  EXPECT_EQ(r.local_shadow.maps.layer_views.size(), 1u);
  EXPECT_EQ(r.meshes[0].upload_id, 1u);
  EXPECT_EQ(r.meshes[13].upload_id, 14u);
  EXPECT_EQ(r.view_height, 1080.0f);
  EXPECT_TRUE(r.smaa);
  // lavapipe has fillModeNonSolid, so the wireframe pipeline is there.
  EXPECT_EQ(bool(r.wire_pipeline), device()->features.fill_mode_non_solid);
}

TEST_F(SceneRendererTest, MeshesAreRefusedWithTheirReasonsAndLeaveTheTablesAlone) {
  SceneRenderer& r = renderer();
  const size_t meshes = r.meshes.size();
  const uint64_t uploads = r.mesh_uploads;
  engine::Mesh empty;
  empty.vertices.resize(3);
  engine::Mesh out_of_range;
  out_of_range.vertices.resize(4);
  out_of_range.indices = {0, 1, 4};
  engine::Mesh ragged;
  ragged.vertices.resize(4);
  ragged.indices = {0, 1, 2, 3};
  struct Case {
    const engine::Mesh* mesh;
    const char* text;
  };
  for (const Case& c : {Case{&empty, "GPU resource error: mesh has no triangles"},
                        Case{&out_of_range, "GPU resource error: index 4 but only 4 vertices"},
                        Case{&ragged, "GPU resource error: index count is not a multiple of 3"}}) {
    auto added = r.add_mesh(*c.mesh);
    ASSERT_FALSE(added);
    EXPECT_EQ(render_error_text(added.error()), c.text);
  }
  EXPECT_EQ(r.meshes.size(), meshes);
  EXPECT_EQ(r.mesh_uploads, uploads);
}

TEST_F(SceneRendererTest, AClusterBuildStartsFromFourThousandNinetySixTriangles) {
  SceneRenderer& r = renderer();
  const auto grid = [](uint32_t triangles) {
    engine::Mesh m;
    // A strip of quads, and one lone triangle when the count is odd.
    for (uint32_t i = 0; i <= triangles / 2; ++i) {
      m.vertices.push_back({{float(i), 0, 0}, {0, 1, 0}, {1, 1, 1}, {}});
      m.vertices.push_back({{float(i), 0, 1}, {0, 1, 0}, {1, 1, 1}, {}});
    }
    for (uint32_t i = 0; i < triangles / 2; ++i) {
      const uint32_t a = 2 * i;
      m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    if (triangles % 2) m.indices.insert(m.indices.end(), {0, 1, 2});
    return m;
  };
  // Results already waiting are taken in first, so the count starts clean.
  const uint32_t before = r.lod_builds_pending;
  ASSERT_TRUE(r.add_mesh(grid(4095)));
  EXPECT_EQ(r.lod_builds_pending, before);
  auto id = r.add_mesh(grid(4096));
  ASSERT_TRUE(id);
  EXPECT_EQ(r.lod_builds_pending, before + 1);
  EXPECT_EQ(r.mesh_sources[*id].radius, r.meshes[*id].radius);
}

// A replacement takes the id's place with a new upload (so a build still
// running for the old mesh is stale), rebuilds cluster levels only for a
// large mesh, and an id the renderer never gave is refused by name.
TEST_F(SceneRendererTest, AReplacedMeshTakesItsIdsPlace) {
  SceneRenderer& r = renderer();
  const auto strip = [](uint32_t triangles, float length) {
    engine::Mesh m;
    for (uint32_t i = 0; i <= triangles / 2; ++i) {
      const float x = length * float(i) / float(std::max(triangles / 2, 1u));
      m.vertices.push_back({{x, 0, 0}, {0, 1, 0}, {1, 1, 1}, {}});
      m.vertices.push_back({{x, 0, 1}, {0, 1, 0}, {1, 1, 1}, {}});
    }
    for (uint32_t i = 0; i < triangles / 2; ++i) {
      const uint32_t a = 2 * i;
      m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    return m;
  };
  auto id = r.add_mesh(strip(2, 1));
  ASSERT_TRUE(id);
  const size_t meshes = r.meshes.size();
  const uint64_t old_upload = r.meshes[*id].upload_id;

  uint32_t pending = r.lod_builds_pending;
  ASSERT_TRUE(r.replace_mesh(*id, strip(4, 10)));
  EXPECT_EQ(r.meshes.size(), meshes);
  EXPECT_GT(r.meshes[*id].upload_id, old_upload);
  EXPECT_NEAR(r.meshes[*id].radius, std::sqrt(101.0f), 1e-4f);
  EXPECT_EQ(r.mesh_sources[*id].radius, r.meshes[*id].radius);
  EXPECT_EQ(r.mesh_sources[*id].mesh->indices.size(), 12u);
  EXPECT_EQ(r.lod_builds_pending, pending);

  pending = r.lod_builds_pending;
  ASSERT_TRUE(r.replace_mesh(*id, strip(4096, 10)));
  EXPECT_EQ(r.lod_builds_pending, pending + 1);

  const uint64_t uploads = r.mesh_uploads;
  auto unknown = r.replace_mesh(uint32_t(meshes), strip(2, 1));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(render_error_text(unknown.error()), "GPU resource error: unknown mesh " + std::to_string(meshes));
  EXPECT_EQ(r.meshes.size(), meshes);
  auto refused = r.replace_mesh(*id, engine::Mesh{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_error_text(refused.error()), "GPU resource error: mesh has no triangles");
  EXPECT_EQ(r.mesh_uploads, uploads + 1);  // the unknown id's upload was made, then dropped
}

TEST_F(SceneRendererTest, MaterialSlotsGrowWithEmptySlotsBetween) {
  SceneRenderer& r = renderer();
  engine::MaterialRecord red;
  red.base_color = {1, 0, 0, 1};
  const size_t before = r.materials.size();
  const uint32_t id = static_cast<uint32_t>(before) + 4;
  r.set_material(id, red);
  ASSERT_EQ(r.materials.size(), size_t(id) + 1);
  for (size_t i = before; i < id; ++i) EXPECT_FALSE(r.materials[i].data) << i;
  EXPECT_EQ(r.materials[id].data, red);
  ASSERT_TRUE(r.refresh_material_sets());
  EXPECT_TRUE(r.materials[id].descriptor_set);
  // Setting it again drops the set until the next refresh.
  r.set_material(id, red);
  EXPECT_FALSE(r.materials[id].descriptor_set);
}

TEST_F(SceneRendererTest, TheDrawLoopRefusesUnknownMeshesAndCountsWhatItDraws) {
  SceneRenderer& r = renderer();
  ASSERT_TRUE(r.refresh_material_sets());
  submit_and_wait([&](CommandRecorder& rec) {
    DrawStats stats;
    EXPECT_TRUE(r.draw_meshes(rec, {}, {}, DrawKind::Lit, {}, stats));
    EXPECT_EQ(stats, DrawStats{});
    const MeshDraw unknown{static_cast<uint32_t>(r.meshes.size()), 0, 0, 1};
    auto refused = r.draw_meshes(rec, std::span(&unknown, 1), {}, DrawKind::ShadowSolid, {}, stats);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "unknown mesh " + std::to_string(r.meshes.size()));
    // Lit with no variants draws nothing but still counts the instances.
    const MeshDraw cube{kCube, 0, 0, 3};
    stats = {};
    EXPECT_TRUE(r.draw_meshes(rec, std::span(&cube, 1), {}, DrawKind::Lit, {}, stats));
    EXPECT_EQ(stats, (DrawStats{0, 0, 3}));
  });
}

TEST_F(SceneRendererTest, ShadowSolidNeverBindsAMaterialSet) {
  SceneRenderer& r = renderer();
  // A material slot without a set fails a pass that binds it, not the solid shadow pass.
  engine::MaterialRecord opaque;
  const auto id = static_cast<uint32_t>(r.materials.size());
  r.set_material(id, opaque);
  const MeshDraw cube{kCube, id, 0, 1};
  auto instances = create_buffer(gpu().memory, sizeof(GpuInstance), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Upload);
  ASSERT_TRUE(instances);
  const GpuInstance one = placed({0, 0, 0}, {1, 1, 1});
  std::memcpy((*instances)->memory.mapped, &one, sizeof(one));
  auto slots = create_buffer(gpu().memory, sizeof(uint32_t), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Upload);
  ASSERT_TRUE(slots);
  std::memset((*slots)->memory.mapped, 0, sizeof(uint32_t));
  auto depth = create_shadow_maps(gpu(), 64, 1);
  ASSERT_TRUE(depth);
  submit_and_wait([&](CommandRecorder& rec) {
    const ShadowMapView& view = *depth->layer_views[0];
    TrackedImage target{view.image->handle, view.handle, kShadowMapFormat, {64, 64}, VK_IMAGE_ASPECT_DEPTH_BIT,
                        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, {}};
    RenderingSetup setup;
    setup.depth = DepthAttachment{&target, 1.0f};
    setup.extent = {64, 64};
    rec.begin_rendering(setup);
    rec.set_viewport({0, 0, 64, 64, 0, 1});
    rec.set_scissor({{0, 0}, {64, 64}});
    const PipelineLayout& layout = *r.shadow_pipeline_cutout->layout;
    auto uniforms = create_buffer(gpu().memory, sizeof(FrameUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, MemoryUse::Upload);
    ASSERT_TRUE(uniforms);
    std::memset((*uniforms)->memory.mapped, 0, sizeof(FrameUniforms));
    auto set = allocate_descriptor_set(gpu().descriptors, layout.set_layouts[0]);
    ASSERT_TRUE(set);
    DescriptorWrite u{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_NULL_HANDLE, VK_NULL_HANDLE, (*uniforms)->handle, 0,
                      sizeof(FrameUniforms)};
    DescriptorWrite s{1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_NULL_HANDLE, VK_NULL_HANDLE, (*instances)->handle, 0,
                      sizeof(GpuInstance)};
    DescriptorWrite slot{4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_NULL_HANDLE, VK_NULL_HANDLE, (*slots)->handle, 0,
                         sizeof(uint32_t)};
    write_descriptor_set(*device(), (*set)->handle, {u, s, slot});
    rec.bind_descriptor_set(layout, 0, (*set)->handle);
    rec.keep(*uniforms);
    rec.keep(*set);
    DrawStats stats;
    EXPECT_TRUE(r.draw_meshes(rec, std::span(&cube, 1), {}, DrawKind::ShadowSolid, {}, stats));
    EXPECT_EQ(stats.draw_calls, 1u);
    EXPECT_EQ(stats.instances, 1u);
    EXPECT_EQ(stats.triangles, 12u);
    auto refused = r.draw_meshes(rec, std::span(&cube, 1), {}, DrawKind::Wire, {}, stats);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "material " + std::to_string(id) + " has no descriptor set");
    rec.end_rendering();
  });
  ASSERT_TRUE(r.refresh_material_sets());
}

TEST_F(SceneRendererTest, ATargetOfAnotherFormatIsRefusedBeforeAnythingIsRecorded) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  auto frame = r.prepare_frame(scene.list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(frame);
  auto image = create_image(gpu().memory, VK_FORMAT_B8G8R8A8_SRGB, {8, 8}, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  ASSERT_TRUE(image);
  const float height = r.view_height;
  submit_and_wait([&](CommandRecorder& rec) {
    auto refused = r.record_scene(rec, *frame, scene.camera, (*image)->image);
    ASSERT_FALSE(refused);
    EXPECT_EQ(render_error_text(refused.error()),
              "GPU resource error: target is B8G8R8A8_SRGB, the renderer was made for R8G8B8A8_UNORM");
  });
  EXPECT_EQ(r.view_height, height);
}

TEST_F(SceneRendererTest, ViewTargetsAreCachedForFourSizesAndTheSmaaSwitchDropsThem) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  scene.list = {};
  r.view_targets.clear();
  auto frame = r.prepare_frame(scene.list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(frame);
  const auto draw_at = [&](VkExtent2D extent) {
    auto image = create_image(gpu().memory, kSceneOutput, extent, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    ASSERT_TRUE(image);
    submit_and_wait([&](CommandRecorder& rec) {
      ASSERT_TRUE(r.record_shadows(rec, *frame));
      auto drawn = r.record_scene(rec, *frame, scene.camera, (*image)->image);
      ASSERT_TRUE(drawn) << drawn.error().text;
    });
  };
  for (uint32_t i = 0; i < 4; ++i) draw_at({32 + i, 24});
  EXPECT_EQ(r.view_targets.size(), 4u);
  draw_at({32, 24});
  EXPECT_EQ(r.view_targets.size(), 4u);
  draw_at({40, 24});
  EXPECT_EQ(r.view_targets.size(), 1u);
  EXPECT_EQ(r.view_height, 24.0f);
  r.set_view_option(true);
  EXPECT_EQ(r.view_targets.size(), 1u);
  r.set_view_option(false);
  EXPECT_TRUE(r.view_targets.empty());
  EXPECT_FALSE(r.smaa);
  draw_at({14, 600});
  ASSERT_EQ(r.view_targets.size(), 1u);
  const ViewTargets& narrow = r.view_targets.begin()->second;
  EXPECT_TRUE(narrow.post.bloom_down.empty());
  EXPECT_FALSE(narrow.post.smaa_color);
  EXPECT_FALSE(narrow.msaa_color);
  r.set_view_option(true);
  EXPECT_TRUE(r.view_targets.empty());
}

// Checks every region of the reference pictures in one renderer.
void check_reference_regions(SceneRenderer& r,
                             const std::function<std::vector<uint8_t>(const DrawList&, const engine::Environment&,
                                                                      const CameraView&, DrawStats*,
                                                                      const FrameOverlays&)>& picture,
                             const std::function<Pixel(const std::vector<uint8_t>&, PixelAt)>& at) {
  ReferenceScene scene;
  DrawStats stats;
  const FrameOverlays none;
  const auto day = picture(scene.list, scene.lighting, scene.camera, &stats, none);
  ASSERT_FALSE(day.empty());
  EXPECT_EQ(stats.draw_calls, 3u);  // sky, ground, cube
  EXPECT_EQ(stats.instances, 2u);
  const Pixel sky = at(day, {kPicture.width / 2, 2});
  EXPECT_GT(sky[2], sky[0]) << "the sky above the horizon is blue";
  const Pixel lit_ground = at(day, project(scene.camera, {-4, 0, 2}));
  const Pixel shadowed = at(day, project(scene.camera, {1.0f, 0, 1.6f}));
  const Pixel top = at(day, project(scene.camera, {0, 2, 0}));
  EXPECT_GT(brightness(lit_ground), brightness(shadowed) + 40) << "the cube's sun shadow on the ground";
  EXPECT_GT(brightness(top), brightness(shadowed) + 40) << "the cube's lit top";
  EXPECT_GT(brightness(lit_ground), 60);

  // Night: only a spot light, pointing straight down at (-3, 0, 2).
  const NightSpot night(scene);
  const auto spot_picture = picture(night.list, night.lighting, scene.camera, nullptr, none);
  EXPECT_GT(brightness(at(spot_picture, project(scene.camera, {-3, 0, 2}))), 90) << "the spot light's disc";
  EXPECT_LT(brightness(at(spot_picture, project(scene.camera, {3, 0, 2}))), 15) << "outside the spot light's cone";

  // A cut-out material under its cutoff draws nothing; a blended one mixes.
  engine::MaterialRecord mask;
  mask.alpha_mode = engine::kAlphaMask;
  mask.alpha_cutoff = 0.5f;
  mask.base_color = {1, 0, 0, 0.3f};
  engine::MaterialRecord blend;
  blend.alpha_mode = engine::kAlphaBlend;
  blend.base_color = {1, 0, 0, 0.5f};
  const auto mask_id = static_cast<uint32_t>(r.materials.size());
  r.set_material(mask_id, mask);
  r.set_material(mask_id + 1, blend);
  DrawList materials = scene.list;
  materials.instances.push_back(placed({-3, 0.5f, 3}, {1, 1, 1}));
  materials.instances.push_back(placed({3, 0.5f, 3}, {1, 1, 1}));
  materials.slots.insert(materials.slots.end(), {2, 3});
  materials.batches.push_back({kCube, mask_id, 2, 1});
  materials.batches.push_back({kCube, mask_id + 1, 3, 1});
  const auto mixed = picture(materials, scene.lighting, scene.camera, nullptr, none);
  const Pixel cut = at(mixed, project(scene.camera, {-3, 1.0f, 3}));
  const Pixel ground_behind_cut = at(day, project(scene.camera, {-3, 1.0f, 3}));
  EXPECT_NEAR(cut[0], ground_behind_cut[0], 8) << "the cut-out cube is not drawn";
  const Pixel blended = at(mixed, project(scene.camera, {3, 1.0f, 3}));
  EXPECT_GT(blended[0], blended[1] + 30) << "the blended cube tints red";
  EXPECT_GT(blended[1], 10) << "and shows what lies behind it";

  // Dense magenta fog turns the far ground magenta.
  engine::Environment foggy = scene.lighting;
  foggy.fog = 0.3f;
  foggy.fog_color = engine::Vec3{1, 0, 1};
  const auto fogged = picture(scene.list, foggy, scene.camera, nullptr, none);
  const Pixel far = at(fogged, project(scene.camera, {0, 0, -60}));
  EXPECT_GT(far[0], far[1] + 60);
  EXPECT_GT(far[2], far[1] + 60);

  // Particles of both blends in front of the sky, and a yellow debug line
  // drawn over the scene as an overlay.
  DrawList extras = scene.list;
  engine::GpuParticle green{{-1.5f, 4.5f, 4, 1.2f}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  engine::GpuParticle blue{{1.5f, 4.5f, 4, 1.2f}, {0, 0, 4, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}};
  extras.particles = {green, blue};
  extras.particle_ranges = {{0, 1, 0}, {1, 0, 1}, {1, 1, 1}};
  FrameOverlays overlays;
  overlays.lines = {{{-2, 0.05f, 5, 1}, {1, 1, 0, 1}}, {{2, 0.05f, 5, 1}, {1, 1, 0, 1}}, {{0, 0, 0, 1}, {1, 1, 1, 1}}};
  const auto with_extras = picture(extras, scene.lighting, scene.camera, &stats, overlays);
  EXPECT_EQ(stats.draw_calls, 3u + 2u + 1u);  // the empty range is skipped
  EXPECT_EQ(stats.instances, 2u + 2u);
  const Pixel alpha_particle = at(with_extras, project(scene.camera, {-1.5f, 4.5f, 4}));
  EXPECT_GT(alpha_particle[1], alpha_particle[0] + 60) << "the blended particle is green";
  const Pixel additive_particle = at(with_extras, project(scene.camera, {1.5f, 4.5f, 4}));
  const Pixel sky_there = at(day, project(scene.camera, {1.5f, 4.5f, 4}));
  EXPECT_GT(additive_particle[2], sky_there[2] + 5) << "the additive particle adds blue";
  const PixelAt line_mid = project(scene.camera, {0, 0.05f, 5});
  bool yellow = false;
  for (uint32_t dy = 0; dy < 5; ++dy) {
    const Pixel p = at(with_extras, {line_mid.x, line_mid.y + dy - 2});
    const Pixel before = at(day, {line_mid.x, line_mid.y + dy - 2});
    // Yellow over the pale ground: blue falls, red and green stay (with
    // several samples the line covers only some of a pixel's).
    yellow |= p[2] + 30 < before[2] && p[0] > p[2] + 20 && p[1] > p[2] + 20;
  }
  EXPECT_TRUE(yellow) << "the debug line";

  // Lighting only: the red blended cube is grey; wireframe: dark but for edges.
  r.view_mode = ShadingMode::Lighting;
  engine::MaterialRecord red;
  red.base_color = {1, 0, 0, 1};
  r.set_material(mask_id + 2, red);
  DrawList red_cube = scene.list;
  red_cube.batches[1].material = mask_id + 2;
  const auto lighting_only = picture(red_cube, scene.lighting, scene.camera, nullptr, none);
  const Pixel grey = at(lighting_only, project(scene.camera, {0, 2, 0}));
  EXPECT_NEAR(grey[0], grey[1], 12) << "albedo is grey in the lighting-only view";
  r.view_mode = ShadingMode::Wireframe;
  const auto wire = picture(scene.list, scene.lighting, scene.camera, &stats, none);
  r.view_mode = ShadingMode::Lit;
  EXPECT_LT(brightness(at(wire, {kPicture.width / 2, 2})), 30) << "no sky in the wireframe view";
  int bright = 0;
  for (size_t i = 0; i + 3 < wire.size(); i += 4) bright += wire[i] + wire[i + 1] + wire[i + 2] > 200;
  EXPECT_GT(bright, 20) << "the wireframe shows edges";
  EXPECT_EQ(stats.draw_calls, 2u);  // ground and cube, no sky
}

TEST_F(SceneRendererTest, TheReferenceSceneWithOneSample) {
  SceneRenderer& r = renderer(1);
  r.set_view_option(true);
  check_reference_regions(
      r,
      [&](const DrawList& l, const engine::Environment& e, const CameraView& c, DrawStats* s,
          const FrameOverlays& o) { return picture(r, l, e, c, s, o); },
      [&](const std::vector<uint8_t>& p, PixelAt a) { return at(p, a); });
}

TEST_F(SceneRendererTest, TheReferenceSceneWithFourSamplesAndSmaaOff) {
  SceneRenderer& r = renderer(4);
  ASSERT_EQ(r.samples, 4u);
  r.set_view_option(false);
  check_reference_regions(
      r,
      [&](const DrawList& l, const engine::Environment& e, const CameraView& c, DrawStats* s,
          const FrameOverlays& o) { return picture(r, l, e, c, s, o); },
      [&](const std::vector<uint8_t>& p, PixelAt a) { return at(p, a); });
  r.set_view_option(true);
}

// The UI drawn inside the post chain's last pass (the SMAA blend, whose
// mask is that pass's depth attachment, or the composite without SMAA)
// gives the very pixels of the UI drawn in a pass of its own after it.
TEST_F(SceneRendererTest, TheUiDrawnInsideTheLastPostPassGivesThePixelsOfItsOwnPass) {
  SceneRenderer& r = renderer(1);
  const ReferenceScene scene;
  auto made = UiRenderer::create(gpu(), kSceneOutput);
  ASSERT_TRUE(made) << render_error_text(made.error());
  UiRenderer& ui = *made;
  constexpr TextureId kWhite{TextureId::Kind::Managed, 1};
  // A half-covering grey panel over the left half and an opaque red bar
  // across the top, premultiplied as the toolkit gives them.
  const auto rect = [&](UiRect where, std::array<uint8_t, 4> colour) {
    UiMesh mesh;
    mesh.texture = kWhite;
    const UiPoint corners[4] = {where.min, {where.max.x, where.min.y}, where.max, {where.min.x, where.max.y}};
    for (const UiPoint& corner : corners) {
      ToolkitVertex v;
      v.pos = corner;
      std::copy(colour.begin(), colour.end(), v.color);
      mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return ClippedPrimitive{UiRect{{0, 0}, {1000, 1000}}, std::move(mesh)};
  };
  const std::vector<ClippedPrimitive> primitives{rect({{0, 0}, {80, 120}}, {64, 64, 64, 128}),
                                                 rect({{0, 0}, {160, 10}}, {255, 0, 0, 255})};
  const auto draw = [&](bool inside, bool* drawn_inside) {
    auto frame = r.prepare_frame(scene.list, scene.lighting, scene.camera, 1.0f, FrameOverlays{});
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    auto image = create_image(gpu().memory, kSceneOutput, kPicture,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    auto readback = create_buffer(gpu().memory, VkDeviceSize(kPicture.width) * kPicture.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    EXPECT_TRUE(image && readback);
    if (!frame || !image || !readback) return std::vector<uint8_t>{};
    TrackedImage& target = (*image)->image;
    submit_and_wait([&](CommandRecorder& rec) {
      ASSERT_TRUE(ui.upload(rec, {{kWhite, {ImageDelta{std::nullopt, 1, 1, {0xFFFFFFFFu}}}}}));
      ASSERT_TRUE(r.record_shadows(rec, *frame));
      if (inside) {
        auto draws = ui.prepare(rec, target.extent, primitives, 1.0f);
        ASSERT_TRUE(draws);
        EXPECT_EQ(*draws, 1u);
        PostOverlay overlay{[&](CommandRecorder& in, VkFormat depth) { return ui.draw_prepared(in, depth); }};
        auto drawn = r.record_scene(rec, *frame, scene.camera, target, nullptr, &overlay);
        EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error().text);
        *drawn_inside = overlay.drawn;
      } else {
        ASSERT_TRUE(r.record_scene(rec, *frame, scene.camera, target));
        auto drawn = ui.record(rec, target, primitives, 1.0f);
        EXPECT_TRUE(drawn && *drawn == 1u);
      }
      rec.copy_image_to_buffer(target, **readback);
    });
    EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
  };
  for (const bool smaa : {true, false}) {
    SCOPED_TRACE(smaa ? "SMAA on" : "SMAA off");
    r.set_view_option(smaa);
    bool drawn_inside = false;
    const std::vector<uint8_t> own = draw(false, nullptr), inside = draw(true, &drawn_inside);
    EXPECT_TRUE(drawn_inside);
    ASSERT_EQ(own.size(), size_t(kPicture.width) * kPicture.height * 4);
    EXPECT_TRUE(own == inside) << "the pictures differ";
    EXPECT_EQ(at(inside, {100, 5}), (Pixel{255, 0, 0, 255})) << "the bar is drawn";
    const std::vector<uint8_t> bare = picture(r, scene.list, scene.lighting, scene.camera);
    for (const PixelAt p : {PixelAt{20, 60}, PixelAt{60, 100}}) {
      const Pixel panel = at(inside, p), under = at(bare, p);
      for (int c = 0; c < 3; ++c) EXPECT_LT(panel[c] + 20, under[c]) << "the grey panel darkens the picture at " << p.x;
    }
    EXPECT_EQ(at(inside, {140, 60}), at(bare, {140, 60})) << "beside the panel the picture is the scene's";
  }
  r.set_view_option(true);
}

// A pass handed the lights binned ahead (as a headset's eyes have them
// binned on a worker) draws what binning them in the pass draws; lights
// binned for another camera are the ones it uses, so the spot light's
// disc goes missing.
// The sky is the atmosphere's where a sky drives the light and the flat
// sky of the lighting's colours elsewhere: with a red zenith and horizon the
// flat sky is red, while the atmosphere of a day sun scatters blue whatever
// those colours are.
TEST_F(SceneRendererTest, TheSkyIsTheAtmosphereWhereASkyDrivesTheLightAndTheFlatSkyElsewhere) {
  ReferenceScene scene;
  scene.lighting.sky_top = scene.lighting.sky_horizon = {1, 0, 0};
  scene.lighting.day = 1;
  scene.lighting.sun = {0, 1, 0};
  const PixelAt high{kPicture.width / 2, 2};
  const Pixel flat = at(picture(renderer(), scene.list, scene.lighting, scene.camera), high);
  EXPECT_GT(flat[0], flat[2] + 60) << "the flat sky takes the red of the lighting";
  scene.lighting.sky_active = true;
  const Pixel atmosphere = at(picture(renderer(), scene.list, scene.lighting, scene.camera), high);
  EXPECT_GT(atmosphere[2], atmosphere[0] + 10) << "the atmosphere scatters blue";
}

// The sky's clouds, stars and fog show wherever the lighting has them, in
// the atmosphere and (fog) in the flat sky: each case's sky, seen from
// below, differs from the same sky without them.
TEST_F(SceneRendererTest, TheSkyShowsItsCloudsStarsAndFogWhereTheLightingHasThem) {
  ReferenceScene scene;
  const CameraView up = camera_at({0, 3, 10}, {0, 40, 0});
  engine::Environment day = scene.lighting;
  day.sky_active = true;
  day.day = 1;
  day.sun = {0, 1, 0};
  engine::Environment night = day;
  night.day = 0;
  night.sun = {0, -1, 0};
  night.sky_top = night.sky_horizon = night.ground = {0, 0, 0};
  const auto fogged = [](engine::Environment e) {
    e.fog = 0.3f;
    e.fog_falloff = 0.05f;
    e.fog_color = engine::Vec3{1, 0, 1};
    return e;
  };
  engine::Environment flat = day;
  flat.sky_active = false;
  struct Case {
    const char* what;
    engine::Environment with, without;
  };
  engine::Environment clouded = day, starry = night;
  clouded.cloud_coverage = 1;
  clouded.cloud_density = 1;
  starry.night = 1;
  const Case cases[] = {
      {"clouds by day", clouded, day},
      {"stars at night", starry, night},
      {"fog in the atmosphere", fogged(day), day},
      {"fog in the flat sky", fogged(flat), flat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto with = picture(renderer(), scene.list, c.with, up);
    const auto without = picture(renderer(), scene.list, c.without, up);
    ASSERT_EQ(with.size(), without.size());
    int most = 0;
    for (size_t i = 0; i < with.size(); ++i) most = std::max(most, std::abs(int(with[i]) - int(without[i])));
    EXPECT_GT(most, 40) << "the sky shows them";
  }
}

TEST_F(SceneRendererTest, LightsBinnedAheadDrawWhatThePassWouldBinItself) {
  SceneRenderer& r = renderer(1);
  const ReferenceScene scene;
  const NightSpot night(scene);
  const FrameOverlays none;
  const PixelAt disc = project(scene.camera, {-3, 0, 2});

  const auto in_pass = picture(r, night.list, night.lighting, scene.camera, nullptr, none);
  const auto ahead = picture(r, night.list, night.lighting, scene.camera, nullptr, none, &scene.camera);
  ASSERT_FALSE(in_pass.empty());
  EXPECT_GT(brightness(at(in_pass, disc)), 90) << "the spot light's disc";
  EXPECT_TRUE(in_pass == ahead) << "the same picture either way";

  const CameraView turned_away = camera_at({0, 3, 10}, {0, 3, 30});
  const auto elsewhere = picture(r, night.list, night.lighting, scene.camera, nullptr, none, &turned_away);
  EXPECT_LT(brightness(at(elsewhere, disc)), 15) << "no light is binned where this camera looks";
}

// Where only a part of the window shows the world (the editor's view
// between its panels), the passes draw that part alone, into targets of its
// size, and it shows what the whole picture shows there: the geometry, the
// shading with lights from their cells of the picture's light grid, the fog
// and the dither are the same pixel for pixel. The bloom pyramid and SMAA see only
// the part, so with them on a pixel may differ by a step or two, a few near
// the edges by more. The rest of the target is black under a UI drawn in
// the last pass.
TEST_F(SceneRendererTest, APartOfThePictureDrawnAloneShowsWhatTheWholePictureShowsThere) {
  SceneRenderer& r = renderer(1);
  const ReferenceScene scene;
  // A dim day with the spot light, and fog.
  NightSpot spot(scene);
  spot.lighting = scene.lighting;
  spot.lighting.light_intensity = 0.6f;
  spot.lighting.ambient = 0.3f;
  spot.lighting.fog = 0.01f;
  // A small red point light on the ground, in a few cells of the light grid
  // only: a pixel that looked up the cells of another place would miss it.
  FrameLight glow;
  glow.position = {-1.2f, 0.2f, 3};
  glow.color = {1, 0, 0};
  glow.intensity = 6;
  glow.range = 1;
  spot.list.lights.push_back(glow);
  const PixelAt disc = project(scene.camera, {-3, 0, 2}), red = project(scene.camera, {-1.2f, 0, 3});
  // Odd offsets and sizes: the part's grid of bloom levels is not the whole picture's.
  const VkRect2D part{{int32_t(disc.x) - 21, int32_t(disc.y) - 37}, {77, 61}};
  ASSERT_GE(part.offset.x, 0);
  ASSERT_GE(part.offset.y, 4);
  ASSERT_LE(part.offset.x + part.extent.width, kPicture.width);
  ASSERT_LE(part.offset.y + part.extent.height, kPicture.height);
  auto made = UiRenderer::create(gpu(), kSceneOutput);
  ASSERT_TRUE(made) << render_error_text(made.error());
  UiRenderer& ui = *made;
  constexpr TextureId kWhite{TextureId::Kind::Managed, 1};
  UiMesh bar;  // red across the top rows, outside the part
  bar.texture = kWhite;
  for (const UiPoint corner : {UiPoint{0, 0}, UiPoint{160, 0}, UiPoint{160, 4}, UiPoint{0, 4}}) {
    ToolkitVertex v;
    v.pos = corner;
    std::fill_n(v.color, 4, uint8_t(255));
    v.color[1] = v.color[2] = 0;
    bar.vertices.push_back(v);
  }
  bar.indices = {0, 1, 2, 0, 2, 3};
  const std::vector<ClippedPrimitive> primitives{ClippedPrimitive{UiRect{{0, 0}, {1000, 1000}}, bar}};
  const auto draw = [&](const engine::Environment& lighting, std::optional<VkRect2D> area, bool* overlay_drawn) {
    auto frame = r.prepare_frame(spot.list, lighting, scene.camera, 1.0f, FrameOverlays{});
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    auto image = create_image(gpu().memory, kSceneOutput, kPicture,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    auto readback = create_buffer(gpu().memory, VkDeviceSize(kPicture.width) * kPicture.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    EXPECT_TRUE(image && readback);
    if (!frame || !image || !readback) return std::vector<uint8_t>{};
    TrackedImage& target = (*image)->image;
    submit_and_wait([&](CommandRecorder& rec) {
      ASSERT_TRUE(ui.upload(rec, {{kWhite, {ImageDelta{std::nullopt, 1, 1, {0xFFFFFFFFu}}}}}));
      ASSERT_TRUE(r.record_shadows(rec, *frame));
      std::optional<PostOverlay> overlay;
      if (overlay_drawn) {
        auto draws = ui.prepare(rec, target.extent, primitives, 1.0f);
        ASSERT_TRUE(draws && *draws == 1u);
        overlay.emplace(PostOverlay{[&](CommandRecorder& in, VkFormat depth) { return ui.draw_prepared(in, depth); }});
      }
      auto drawn = r.record_scene(rec, *frame, scene.camera, target, nullptr, overlay ? &*overlay : nullptr, area);
      EXPECT_TRUE(drawn) << (drawn ? "" : drawn.error().text);
      if (overlay) *overlay_drawn = overlay->drawn;
      rec.copy_image_to_buffer(target, **readback);
    });
    EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
  };
  const auto inside = [&](uint32_t x, uint32_t y) {
    return x >= uint32_t(part.offset.x) && x < part.offset.x + part.extent.width && y >= uint32_t(part.offset.y) &&
           y < part.offset.y + part.extent.height;
  };
  // At most `share` of the part's pixels are more than `steps` off: SMAA
  // differs along the edges that cross the part's border (its search reads
  // them as the border's, not the picture's beyond it), the glow by a step
  // or two.
  struct Case {
    bool smaa;
    float bloom;
    int steps;
    double share;
  };
  for (const Case c : {Case{false, 0.0f, 0, 0.0}, Case{true, 0.0f, 0, 0.01}, Case{false, 0.05f, 2, 0.0},
                       Case{true, 0.05f, 2, 0.01}}) {
    SCOPED_TRACE(std::string(c.smaa ? "SMAA on" : "SMAA off") + ", bloom " + std::to_string(c.bloom));
    r.set_view_option(c.smaa);
    engine::Environment lighting = spot.lighting;
    lighting.bloom = c.bloom;
    const std::vector<uint8_t> whole = draw(lighting, std::nullopt, nullptr);
    bool overlay_drawn = false;
    const std::vector<uint8_t> alone = draw(lighting, part, &overlay_drawn);
    ASSERT_EQ(whole.size(), size_t(kPicture.width) * kPicture.height * 4);
    ASSERT_EQ(alone.size(), whole.size());
    EXPECT_TRUE(overlay_drawn);
    EXPECT_GT(brightness(at(alone, disc)), brightness(at(alone, {disc.x + 30, disc.y})) + 90)
        << "the spot light's disc lies in the part";
    const Pixel reddened = at(alone, red);
    EXPECT_GT(int(reddened[0]), int(reddened[2]) + 30) << "the point light's cells are the picture's";
    size_t shown = 0, beyond = 0;
    for (uint32_t y = 0; y < kPicture.height; ++y) {
      for (uint32_t x = 0; x < kPicture.width; ++x) {
        const Pixel a = at(alone, {x, y}), w = at(whole, {x, y});
        if (!inside(x, y)) {
          const Pixel expected = y < 4 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255};
          if (a != expected) ADD_FAILURE() << "outside the part at " << x << ", " << y;
          continue;
        }
        ++shown;
        int off = 0;
        for (int k = 0; k < 3; ++k) off = std::max(off, std::abs(int(a[k]) - int(w[k])));
        beyond += off > c.steps ? 1 : 0;
      }
    }
    EXPECT_LE(double(beyond), c.share * double(shown)) << beyond << " of " << shown << " pixels are further off";
  }
  r.set_view_option(true);
}

TEST_F(SceneRendererTest, AnAreaOutsideTheTargetIsRefused) {
  SceneRenderer& r = renderer(1);
  const ReferenceScene scene;
  auto frame = r.prepare_frame(scene.list, scene.lighting, scene.camera, 1.0f, FrameOverlays{});
  ASSERT_TRUE(frame);
  auto image = create_image(gpu().memory, kSceneOutput, kPicture, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  ASSERT_TRUE(image);
  submit_and_wait([&](CommandRecorder& rec) {
    for (const VkRect2D area : {VkRect2D{{200, 10}, {20, 20}}, VkRect2D{{10, 10}, {0, 20}}}) {
      auto drawn = r.record_scene(rec, *frame, scene.camera, (*image)->image, nullptr, nullptr, area);
      ASSERT_FALSE(drawn);
      EXPECT_EQ(drawn.error().text, "the area to draw lies outside the target");
    }
  });
}

}  // namespace
}  // namespace hv::render

namespace hv::render {
namespace {

// A flat grid of 64 x 64 quads (8192 triangles) in x and z from -1 to 1,
// facing up: large enough for cluster data.
engine::Mesh fine_grid() {
  engine::Mesh m;
  constexpr uint32_t n = 64;
  for (uint32_t z = 0; z <= n; ++z) {
    for (uint32_t x = 0; x <= n; ++x) {
      m.vertices.push_back({{float(x) / n * 2 - 1, 0, float(z) / n * 2 - 1}, {0, 1, 0}, {1, 1, 1}, {}});
    }
  }
  for (uint32_t z = 0; z < n; ++z) {
    for (uint32_t x = 0; x < n; ++x) {
      const uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  }
  return m;
}

TEST_F(SceneRendererTest, FramePreparationOfAnEmptyListAndOfOddLines) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  auto empty = r.prepare_frame(DrawList{}, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->instance_buffer);
  EXPECT_FALSE(empty->particle_buffer);
  EXPECT_FALSE(empty->line_buffer);
  EXPECT_TRUE(empty->main_cut.empty());
  EXPECT_TRUE(empty->local_layers.empty());
  EXPECT_EQ(empty->cascades[3].far, scene.lighting.shadow_distance);
  for (size_t c = 0; c < kCascadeCount; ++c) EXPECT_TRUE(empty->cascade_draws[c].empty());

  FrameOverlays lines;
  lines.lines.resize(5);
  auto five = r.prepare_frame(DrawList{}, scene.lighting, scene.camera, 0, lines);
  ASSERT_TRUE(five && five->line_buffer);
  EXPECT_EQ(five->line_buffer->size, 4 * sizeof(LineVertex));
  lines.lines.resize(1);
  auto one = r.prepare_frame(DrawList{}, scene.lighting, scene.camera, 0, lines);
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->line_buffer);

  // One record per instance; the shared slots: the main view's, then each cascade's casters.
  auto day = r.prepare_frame(scene.list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(day && day->instance_buffer && day->slot_buffer);
  size_t casters = 0;
  uint32_t next = 2;
  for (size_t c = 0; c < kCascadeCount; ++c) {
    for (const MeshDraw& d : day->cascade_draws[c]) {
      EXPECT_EQ(d.first_instance, next);
      next += d.instance_count;
      casters += d.instance_count;
    }
  }
  EXPECT_GT(casters, 0u);
  EXPECT_EQ(day->instance_buffer->size, 2 * sizeof(GpuInstance));
  ASSERT_EQ(day->slot_buffer->size, (2 + casters) * sizeof(uint32_t));
  const auto* shared = static_cast<const uint32_t*>(day->slot_buffer->mapped);
  EXPECT_EQ(shared[0], 0u);
  EXPECT_EQ(shared[1], 1u);
  for (size_t k = 2; k < 2 + casters; ++k) EXPECT_EQ(shared[k], 1u) << "only the cube casts";
  // Sun shadows off: no casters, and the sun layers are still cleared.
  engine::Environment no_sun = scene.lighting;
  no_sun.shadows = false;
  auto dark = r.prepare_frame(scene.list, no_sun, scene.camera, 0);
  ASSERT_TRUE(dark);
  for (size_t c = 0; c < kCascadeCount; ++c) EXPECT_TRUE(dark->cascade_draws[c].empty());
  EXPECT_EQ(dark->instance_buffer->size, 2 * sizeof(GpuInstance));
  EXPECT_EQ(dark->slot_buffer->size, 2 * sizeof(uint32_t));
  // A slot naming no record is refused before anything reads through it.
  DrawList astray = scene.list;
  astray.slots[1] = 2;
  auto refused = r.prepare_frame(astray, scene.lighting, scene.camera, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "a draw slot names instance 2 of a list of 2");
  // So is a draw reaching past the slots, in any of the lists.
  for (std::vector<MeshDraw> DrawList::*member : {&DrawList::batches, &DrawList::shadow_batches, &DrawList::gi_batches}) {
    DrawList beyond = scene.list;
    (beyond.*member).push_back({kCube, 0, 1, 2});
    auto past = r.prepare_frame(beyond, scene.lighting, scene.camera, 0);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().text, "a draw reaches slot 2 of a list of 2");
  }
  submit_and_wait([&](CommandRecorder& rec) {
    auto stats = r.record_shadows(rec, *dark);
    ASSERT_TRUE(stats) << stats.error().text;
    EXPECT_EQ(*stats, DrawStats{});
  });
}

TEST_F(SceneRendererTest, LocalShadowLayersAreAssignedAndTheArrayGrows) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  DrawList list = scene.list;
  FrameLight spot;
  spot.kind = kLightSpot;
  spot.position = {-3, 4, 2};
  spot.direction = {0.5f, -1, -0.3f};
  spot.angle = 0.6f;
  spot.intensity = 40;
  spot.range = 12;
  spot.shadow.state = kShadowWanted;
  list.lights = {spot, spot, spot};
  list.lights[1].position = {3, 4, 2};
  list.lights[2].position = {0, 4, 4};
  scene.lighting.light_shadows = 8;
  scene.lighting.light_shadow_size = 100;
  auto frame = r.prepare_frame(list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(frame) << frame.error().text;
  ASSERT_EQ(frame->local_layers.size(), 3u);
  EXPECT_EQ(frame->local_shadow_maps.size, 128u);
  EXPECT_EQ(frame->local_shadow_maps.layer_views.size(), 4u);
  for (const FrameLight& l : frame->lights) EXPECT_EQ(l.shadow.state, kShadowAssigned);
  EXPECT_FALSE(frame->local_layers[0].casters.empty());
  EXPECT_EQ(r.shadowed_lights.size(), 3u);
  submit_and_wait([&](CommandRecorder& rec) {
    auto stats = r.record_shadows(rec, *frame);
    ASSERT_TRUE(stats) << stats.error().text;
    EXPECT_GT(stats->draw_calls, 0u);
  });
  // Five wanted layers: eight; then fewer keep eight.
  list.lights.push_back(spot);
  list.lights.push_back(spot);
  list.lights[3].position = {-1, 4, 4};
  list.lights[4].position = {1, 4, 4};
  ASSERT_TRUE(r.prepare_frame(list, scene.lighting, scene.camera, 0));
  EXPECT_EQ(r.local_shadow.maps.layer_views.size(), 8u);
  list.lights.resize(1);
  auto fewer = r.prepare_frame(list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(fewer);
  EXPECT_EQ(fewer->local_shadow_maps.layer_views.size(), 8u);
  // No budget: nothing assigned and last frame's lights forgotten.
  scene.lighting.light_shadows = 0;
  auto none = r.prepare_frame(list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->local_layers.empty());
  EXPECT_EQ(none->lights[0].shadow.state, kShadowWanted);
  EXPECT_TRUE(r.shadowed_lights.empty());
  // A frame whose lights cast into no layer leaves the grown array's layers
  // as they were made: none is cleared or drawn, as nothing reads them.
  submit_and_wait([&](CommandRecorder& rec) {
    auto stats = r.record_shadows(rec, *none);
    ASSERT_TRUE(stats) << stats.error().text;
  });
  ASSERT_EQ(r.local_shadow.contents.size(), 8u);
  for (size_t i = 0; i < r.local_shadow.contents.size(); ++i)
    EXPECT_FALSE(r.local_shadow.contents[i]) << "layer " << i << " was cleared or drawn";
}

// A shadow layer whose drawing would give what it holds is not drawn again:
// the picture stays the one drawn first. A change of anything the layer
// shows draws it again, and a recording that was never submitted leaves the
// layer as unknown.
TEST_F(SceneRendererTest, ShadowLayersAreDrawnAgainOnlyWhenWhatTheyWouldHoldChanges) {
  SceneRenderer& r = renderer();
  const auto frame_of = [&](const DrawList& list, const engine::Environment& lighting, const CameraView& camera,
                            DrawStats* shadows) {
    auto frame = r.prepare_frame(list, lighting, camera, 1.0f);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    auto image = create_image(gpu().memory, kSceneOutput, kPicture,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    auto readback = create_buffer(gpu().memory, VkDeviceSize(kPicture.width) * kPicture.height * 4,
                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
    if (!frame || !image || !readback) return std::vector<uint8_t>{};
    submit_and_wait([&](CommandRecorder& rec) {
      auto drawn = r.record_shadows(rec, *frame);
      ASSERT_TRUE(drawn) << drawn.error().text;
      *shadows = *drawn;
      ASSERT_TRUE(r.record_scene(rec, *frame, camera, (*image)->image));
      rec.copy_image_to_buffer((*image)->image, **readback);
    });
    EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
    const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
    return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
  };
  ReferenceScene scene;
  DrawStats shadows;
  const auto first = frame_of(scene.list, scene.lighting, scene.camera, &shadows);
  const auto again = frame_of(scene.list, scene.lighting, scene.camera, &shadows);
  EXPECT_EQ(shadows.draw_calls, 0u) << "the same frame drew its layers again";
  EXPECT_EQ(again, first) << "a layer kept from the last frame shows something else";

  struct Change {
    const char* what;
    std::function<void(DrawList&, engine::Environment&, CameraView&)> apply;
  };
  const Change changes[] = {
      {"a caster moved", [](DrawList& l, engine::Environment&, CameraView&) { l.instances[1].model[12] += 0.5f; }},
      {"the sun turned", [](DrawList&, engine::Environment& e, CameraView&) { e.light_direction.x += 0.3f; }},
      {"the camera moved", [](DrawList&, engine::Environment&, CameraView& c) { c = camera_at({1, 3, 10}, {0, 0.5f, 0}); }},
      {"a material was set", [&](DrawList&, engine::Environment&, CameraView&) { r.set_material(0, *r.materials[0].data); }},
      {"sun shadows went off", [](DrawList&, engine::Environment& e, CameraView&) { e.shadows = false; }},
  };
  for (const Change& c : changes) {
    ReferenceScene changed;
    c.apply(changed.list, changed.lighting, changed.camera);
    const auto drawn = frame_of(changed.list, changed.lighting, changed.camera, &shadows);
    // Without sun shadows the layers are cleared, with no draw.
    if (changed.lighting.shadows) {
      EXPECT_GT(shadows.draw_calls, 0u) << c.what << ": not drawn again";
    } else {
      EXPECT_NE(drawn, first) << c.what << ": the cube's shadow stayed";
    }
    DrawStats second;
    EXPECT_EQ(frame_of(changed.list, changed.lighting, changed.camera, &second), drawn) << c.what;
    EXPECT_EQ(second.draw_calls, 0u) << c.what << ": drawn again without a change";
    // Back to the reference, as it was.
    frame_of(scene.list, scene.lighting, scene.camera, &shadows);
    EXPECT_EQ(frame_of(scene.list, scene.lighting, scene.camera, &shadows), first) << c.what;
  }

  // A recording thrown away before its submission does not count as drawn.
  ReferenceScene moved;
  moved.list.instances[1].model[12] += 1.0f;
  auto discarded = r.prepare_frame(moved.list, moved.lighting, moved.camera, 1.0f);
  ASSERT_TRUE(discarded);
  auto commands = gpu().commands->allocate();
  ASSERT_TRUE(commands);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  ASSERT_EQ(vkBeginCommandBuffer(*commands, &begin), VK_SUCCESS);
  {
    CommandRecorder thrown(device(), *commands);
    ASSERT_TRUE(r.record_shadows(thrown, *discarded));
    thrown.restore_image_states();
    ASSERT_EQ(vkEndCommandBuffer(*commands), VK_SUCCESS);
  }
  gpu().commands->release(*commands);
  frame_of(moved.list, moved.lighting, moved.camera, &shadows);
  EXPECT_GT(shadows.draw_calls, 0u) << "a layer taken as drawn by a recording never submitted";
}

// With as many casters as hand the cascades' choice to the worker pool, the
// layers are hashed side by side there: each layer, sun and local, holds
// what it was drawn with, so the same frame again draws none of them, and
// a caster moved draws its layers again.
TEST_F(SceneRendererTest, ManyCastersKeepTheirLayersUntilOneMoves) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  DrawList& list = scene.list;
  const uint32_t first = static_cast<uint32_t>(list.instances.size());
  for (uint32_t i = 0; i < kCascadeParallelInstances; ++i) {
    list.instances.push_back(placed({float(i % 64) - 32, 0.2f, float(i / 64) - 40}, {0.3f, 0.3f, 0.3f}));
    list.slots.push_back(first + i);
  }
  const auto casters = static_cast<uint32_t>(kCascadeParallelInstances);
  list.batches.push_back({kCube, 0, first, casters});
  list.shadow_batches = {{kCube, 0, first, casters}};
  FrameLight spot;
  spot.kind = kLightSpot;
  spot.position = {0, 4, -2};
  spot.direction = {0, -1, 0};
  spot.angle = 0.6f;
  spot.intensity = 40;
  spot.range = 12;
  spot.shadow.state = kShadowWanted;
  list.lights = {spot};
  scene.lighting.light_shadows = 1;
  const auto shadows_of = [&](const DrawList& drawn) {
    DrawStats stats;
    auto frame = r.prepare_frame(drawn, scene.lighting, scene.camera, 1.0f);
    EXPECT_TRUE(frame) << (frame ? "" : frame.error().text);
    if (!frame) return stats;
    // Every layer is hashed once, into its own place: a hash left out reads
    // 0, one put in another layer's place repeats.
    std::vector<uint64_t> contents(frame->cascade_contents.begin(), frame->cascade_contents.end());
    EXPECT_EQ(frame->local_layers.size(), 1u);
    for (const LocalLayer& layer : frame->local_layers) contents.push_back(layer.contents);
    for (size_t i = 0; i < contents.size(); ++i) {
      EXPECT_NE(contents[i], 0u) << "layer " << i;
      for (size_t j = 0; j < i; ++j) EXPECT_NE(contents[i], contents[j]) << "layers " << j << " and " << i;
    }
    submit_and_wait([&](CommandRecorder& rec) {
      auto recorded = r.record_shadows(rec, *frame);
      ASSERT_TRUE(recorded) << recorded.error().text;
      stats = *recorded;
    });
    return stats;
  };
  EXPECT_GT(shadows_of(list).draw_calls, 0u);
  EXPECT_EQ(shadows_of(list).draw_calls, 0u) << "an unchanged layer was drawn again";
  // Under the spot light and near the camera: in its layer and the first cascade's.
  DrawList moved = list;
  moved.instances[first + 38 * 64 + 32].model[12] += 0.25f;
  const DrawStats again = shadows_of(moved);
  EXPECT_GE(again.draw_calls, 2u) << "the moved caster's layers were not drawn again";
  EXPECT_EQ(shadows_of(moved).draw_calls, 0u);
}

// Where a vertex stage can pick its layer, the sun's layers to draw are
// drawn in one pass: each holds, where its cascade reads, what a pass of its
// own draws, when every layer is drawn and when a caster moved draws some
// of them again.
TEST_F(SceneRendererTest, LayersDrawnInOnePassHoldWhatPassesOfTheirOwnDraw) {
  if (!device()->features.shader_output_layer) GTEST_SKIP() << "the device cannot pick a layer in a vertex stage";
  RenderSettings settings;
  settings.shadow_size = 256;
  auto one_pass = SceneRenderer::create(gpu(), kSceneOutput, settings);
  auto own_passes = SceneRenderer::create(gpu(), kSceneOutput, settings);
  ASSERT_TRUE(one_pass && own_passes);
  ASSERT_TRUE((*one_pass)->shadow_layered_cutout);
  (*own_passes)->shadow_layered_solid = (*own_passes)->shadow_layered_cutout = nullptr;
  ReferenceScene scene;
  // A cube in each cascade, from near the camera to far off.
  DrawList& list = scene.list;
  list.instances = {placed({0, 0, 0}, {400, 1, 400}, {0.8f, 0.8f, 0.8f, 1})};
  for (float z : {7.0f, 3.0f, -5.0f, -30.0f}) list.instances.push_back(placed({0, 1, z}, {1.5f, 2, 1.5f}));
  list.slots = {0, 1, 2, 3, 4};
  list.batches = {{kPlane, 0, 0, 1}, {kCube, 0, 1, 4}};
  list.shadow_batches = {{kCube, 0, 1, 4}};
  const auto same = [](const SunLayers& one, const SunLayers& own) {
    ASSERT_EQ(one.read.size(), own.read.size());
    for (size_t i = 0; i < one.read.size(); ++i) ASSERT_EQ(one.read[i], own.read[i]) << "texel " << i;
  };
  const SunLayers first = sun_layers(**one_pass, list, scene.lighting, scene.camera);
  same(first, sun_layers(**own_passes, list, scene.lighting, scene.camera));
  ASSERT_FALSE(first.read.empty());
  for (size_t c = 0; c < kCascadeCount; ++c) EXPECT_NE(first.contents[c], 0u);
  EXPECT_LT(*std::min_element(first.read.begin(), first.read.end()), 1.0f) << "no caster in the layers";
  // The far cube moves: only the layers it lies in are drawn again, in one
  // pass that clears only those.
  DrawList moved = list;
  moved.instances[4].model[12] += 1.0f;
  const SunLayers again = sun_layers(**one_pass, moved, scene.lighting, scene.camera);
  size_t changed = 0;
  for (size_t c = 0; c < kCascadeCount; ++c) changed += again.contents[c] != first.contents[c];
  ASSERT_GE(changed, 2u);
  ASSERT_LT(changed, kCascadeCount) << "every layer was drawn again";
  same(again, sun_layers(**own_passes, moved, scene.lighting, scene.camera));
  EXPECT_NE(again.read, first.read) << "the moved cube's shadow is where it was";
}

// The sun's shadow edge softens over 3 x 3 comparisons one texel apart:
// seen from close by through a narrow view, where a shadow-map texel spans
// several pixels, the light across the edge falls steadily over a few
// texels, with no step where the point passes from one texel to the next.
TEST_F(SceneRendererTest, TheSunShadowsEdgeFallsSteadilyAcrossTheMapsTexels) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  // A slab high above the ground, from x = 0 on, under a sun straight above.
  scene.list.instances = {placed({0, 0, 0}, {400, 1, 400}, {0.8f, 0.8f, 0.8f, 1}), placed({3, 2.5f, 0}, {6, 0.5f, 6})};
  scene.list.shadow_batches = {{kCube, 0, 1, 1}};
  scene.lighting.light_direction = {0, 1, 0};
  scene.lighting.light_intensity = 0.8f;  // below the tone curve's shoulder
  // From below the slab, looking straight down: image x is world x.
  scene.camera.view = look_to({0, 1, 0}, {0, -1, 0}, {0, 0, -1});
  scene.camera.proj = reversed_perspective(0.05f, float(kPicture.width) / float(kPicture.height), 0.1f);
  scene.camera.position = {0, 1, 0};
  const auto pixels = picture(r, scene.list, scene.lighting, scene.camera);
  ASSERT_FALSE(pixels.empty());
  // Each column's mean over the middle rows, so that the display's
  // dithering does not count as a rise.
  std::vector<int> light;
  for (uint32_t x = 0; x < kPicture.width; ++x) {
    int sum = 0;
    for (uint32_t y = 50; y < 70; ++y) sum += brightness(at(pixels, {x, y}));
    light.push_back(sum / 20);
  }
  const int lit = light.front(), dark = light.back();
  ASSERT_GT(lit - dark, 200) << "no shadow under the slab";
  int largest_drop = 0, soft = 0;
  for (size_t x = 0; x + 1 < light.size(); ++x) {
    EXPECT_LE(light[x + 1], light[x] + 2) << "the light rises again toward the shadow at x " << x;
    largest_drop = std::max(largest_drop, light[x] - light[x + 1]);
    const int into = lit - light[x];
    soft += into > (lit - dark) / 10 && into < (lit - dark) * 9 / 10;
  }
  // One texel is about nine pixels here; the edge's width is three of them.
  EXPECT_LT(largest_drop, (lit - dark) / 6) << "a step in the shadow's edge";
  EXPECT_GE(soft, 16) << "the edge is not softened over its texels";
}

// Seen straight down, the whole ground lies at the camera's height in view
// depth, so each height puts the picture at one place in the cascades:
// within a cascade, in the band where it hands over to the next, or in the
// last one's band, where the shadow fades out.
TEST_F(SceneRendererTest, TheSunsCascadesHandOverInTheirBandsAndTheLastFadesOut) {
  SceneRenderer& r = renderer();
  ReferenceScene scene;
  scene.lighting.light_direction = {0, 1, 0};
  scene.lighting.light_intensity = 0.8f;  // below the tone curve's shoulder
  scene.lighting.shadow_distance = 12;
  const auto splits = cascade_splits(0.1f, scene.lighting.shadow_distance);
  // A slab over x >= 0, above every camera below.
  const float slab_y = splits.back() + 3;
  scene.list.instances = {placed({0, 0, 0}, {400, 1, 400}, {0.8f, 0.8f, 0.8f, 1}),
                          placed({50, slab_y, 0}, {100, 0.5f, 100})};
  scene.list.shadow_batches = {{kCube, 0, 1, 1}};
  struct Seen {
    int lit, shadowed;
  };
  // The mean brightness of the lit half (x < 0) and of the half under the slab.
  const auto seen_from = [&](float height) -> Seen {
    scene.camera.view = look_to({0, height, 0}, {0, -1, 0}, {0, 0, -1});
    scene.camera.proj = reversed_perspective(0.5f, float(kPicture.width) / float(kPicture.height), 0.1f);
    scene.camera.position = {0, height, 0};
    const auto pixels = picture(r, scene.list, scene.lighting, scene.camera);
    EXPECT_FALSE(pixels.empty());
    if (pixels.empty()) return {};
    int lit = 0, shadowed = 0, count = 0;
    for (uint32_t y = 40; y < 80; ++y) {
      for (uint32_t x = 10; x < 60; ++x) {
        lit += brightness(at(pixels, {x, y}));
        shadowed += brightness(at(pixels, {x + 90, y}));
        ++count;
      }
    }
    return {lit / count, shadowed / count};
  };
  const float band0 = splits[0] * kCascadeBlendBand;  // the first cascade starts at 0
  const float band3 = (splits[3] - splits[2]) * kCascadeBlendBand;
  const Seen first = seen_from(splits[0] - 1.5f * band0);
  const Seen handing_over = seen_from(splits[0] - 0.5f * band0);
  const Seen last = seen_from(splits[3] - 1.5f * band3);
  const Seen fading = seen_from(splits[3] - 0.5f * band3);
  const Seen beyond = seen_from(splits[3] + 1);
  ASSERT_GT(first.lit - first.shadowed, 200) << "no shadow under the slab";
  // Both cascades hold the slab: halfway through the hand-over it is as dark.
  EXPECT_NEAR(handing_over.shadowed, first.shadowed, 6) << "light leaks where the first cascade hands over";
  EXPECT_NEAR(last.shadowed, first.shadowed, 6) << "the last cascade holds the slab";
  // Halfway through the last band, half the shadow is left.
  const int depth = fading.lit - last.shadowed;
  EXPECT_GT(fading.shadowed, last.shadowed + depth / 5) << "the shadow does not fade out in the last band";
  EXPECT_LT(fading.shadowed, fading.lit - depth / 5) << "the shadow is gone before the last band's end";
  EXPECT_NEAR(beyond.shadowed, beyond.lit, 6) << "a shadow past the reach";
}

TEST_F(SceneRendererTest, ClusterResultsAreAppliedOnlyToTheUploadTheyWereBuiltFor) {
  SceneRenderer& r = renderer();
  const engine::Mesh grid = fine_grid();
  auto id = r.add_mesh(grid);
  ASSERT_TRUE(id);
  const uint64_t upload = r.meshes[*id].upload_id;
  // Let the background build finish and take it in, so the count starts clean.
  for (int i = 0; i < 400 && r.lod_builds_pending > 0; ++i) {
    ASSERT_TRUE(r.prepare_frame(DrawList{}, engine::Environment{}, CameraView{}, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(r.lod_builds_pending, 0u);
  ASSERT_TRUE(r.meshes[*id].cluster_lod);
  auto lod = make_cluster_lod(grid);
  ASSERT_TRUE(lod);
  r.meshes[*id].cluster_lod.reset();
  r.lod_builds_pending = 2;
  r.lod_results->send({lod, upload + 1000, *id});  // built for an older upload
  r.lod_results->send({nullptr, upload, *id});     // no cluster data
  ASSERT_TRUE(r.prepare_frame(DrawList{}, engine::Environment{}, CameraView{}, 0));
  EXPECT_EQ(r.lod_builds_pending, 0u);
  EXPECT_FALSE(r.meshes[*id].cluster_lod);
  r.lod_results->send({lod, upload, *id});
  ASSERT_TRUE(r.prepare_frame(DrawList{}, engine::Environment{}, CameraView{}, 0));
  EXPECT_EQ(r.lod_builds_pending, 0u);  // never below 0
  ASSERT_TRUE(r.meshes[*id].cluster_lod);
  EXPECT_EQ(r.mesh_sources[*id].cluster_lod, lod);

  // Cuts: none at lod_pixels 0, per draw otherwise; NaN counts as 1.
  ReferenceScene scene;
  DrawList list;
  list.instances = {placed({0, 0.01f, 0}, {3, 1, 3})};
  list.slots = {0};
  list.batches = {{kCube, 0, 0, 1}, {*id, 0, 0, 1}};
  scene.lighting.lod_pixels = 0;
  auto flat = r.prepare_frame(list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(flat);
  EXPECT_TRUE(flat->main_cut.empty());
  scene.lighting.lod_pixels = std::numeric_limits<float>::quiet_NaN();
  auto cut = r.prepare_frame(list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(cut);
  EXPECT_EQ(r.lod_pixels, 1.0f);
  ASSERT_EQ(cut->main_cut.size(), 2u);
  EXPECT_FALSE(cut->main_cut[0]);
  ASSERT_TRUE(cut->main_cut[1]);
  EXPECT_EQ(cut->main_cut[1]->size(), lod->parts.size());
}

TEST_F(SceneRendererTest, TheIndirectPathAndThePerRecordFallbackDrawTheSamePicture) {
  SceneRenderer& r = renderer();
  const engine::Mesh grid = fine_grid();
  auto id = r.add_mesh(grid);
  ASSERT_TRUE(id);
  auto lod = make_cluster_lod(grid);
  ASSERT_TRUE(lod);
  r.lod_results->send({lod, r.meshes[*id].upload_id, *id});
  ReferenceScene scene;
  DrawList list = scene.list;
  list.instances.push_back(placed({-3, 0.02f, 3}, {1.5f, 1, 1.5f}, {1, 0.2f, 0.2f, 1}));
  list.slots.push_back(2);
  list.batches.push_back({*id, 0, 2, 1});
  const auto indirect = picture(r, list, scene.lighting, scene.camera);
  ASSERT_TRUE(r.meshes[*id].cluster_lod);
  const Pixel red = at(indirect, project(scene.camera, {-3, 0, 3}));
  EXPECT_GT(red[0], red[1] + 40) << "the clustered grid is drawn";

  EnabledFeatures& features = device()->features;
  const EnabledFeatures saved = features;
  features.multi_draw_indirect = false;
  const auto direct = picture(r, list, scene.lighting, scene.camera);
  features.multi_draw_indirect = true;
  features.draw_indirect_first_instance = false;  // the grid's records start at instance 2
  const auto first_instance = picture(r, list, scene.lighting, scene.camera);
  features = saved;
  EXPECT_EQ(indirect, direct);
  EXPECT_EQ(indirect, first_instance);
}

TEST_F(SceneRendererTest, IndirectRecordsOutsideTheClusterIndicesAreRefused) {
  SceneRenderer& r = renderer();
  const engine::Mesh grid = fine_grid();
  auto id = r.add_mesh(grid);
  ASSERT_TRUE(id);
  auto lod = make_cluster_lod(grid);
  ASSERT_TRUE(lod);
  r.lod_results->send({lod, r.meshes[*id].upload_id, *id});
  ASSERT_TRUE(r.prepare_frame(DrawList{}, engine::Environment{}, CameraView{}, 0));
  ASSERT_TRUE(r.meshes[*id].cluster_lod);
  ASSERT_TRUE(r.refresh_material_sets());
  const auto total = static_cast<uint32_t>(lod->indices.size());
  const MeshDraw item{*id, 0, 0, 1};
  submit_and_wait([&](CommandRecorder& rec) {
    DrawStats stats;
    const std::vector<BatchCut> past{BatchCut{{{IndirectDraw{3, 1, 0, 0, 0}, IndirectDraw{12, 1, total - 6, 0, 0}}}}};
    auto refused = r.draw_meshes(rec, std::span(&item, 1), past, DrawKind::ShadowSolid, {}, stats);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "indirect command 1 reads indices " + std::to_string(total - 6) + ".." +
                                        std::to_string(total + 6) + " of " + std::to_string(total));
    const std::vector<BatchCut> offset{BatchCut{{{IndirectDraw{3, 1, 0, 4, 0}}}}};
    refused = r.draw_meshes(rec, std::span(&item, 1), offset, DrawKind::ShadowSolid, {}, stats);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "indirect command 0 has a vertex offset");
  });
}

TEST_F(SceneRendererTest, AWindowFrameRecordsTheShadowsAndTheSceneAndItsScreenshotShowsThem) {
  if (!shared_->window || !shared_->surface) {
    if (std::getenv("CI")) FAIL() << "no window surface for the frame test";
    GTEST_SKIP() << "no display (run under xvfb-run), skipping the window frame";
  }
  constexpr VkExtent2D kWindow{64, 64};
  auto presenter = create_swapchain(gpu(), shared_->surface, kWindow, false);
  ASSERT_TRUE(presenter) << render_error_text(presenter.error());
  Presenter& p = **presenter;
  RenderSettings settings;
  settings.samples = 1;
  settings.shadow_size = 512;
  auto made = SceneRenderer::create(gpu(), p.format.format, settings);
  ASSERT_TRUE(made) << render_error_text(made.error());
  SceneRenderer& r = **made;
  ReferenceScene scene;
  scene.camera.proj = reversed_perspective(1.0472f, 1, 0.1f);
  auto frame = r.prepare_frame(scene.list, scene.lighting, scene.camera, 0);
  ASSERT_TRUE(frame);
  ScenePasses passes(r, *frame, scene.camera);
  CaptureSlot slot = capture::NotDrawn{};
  PresentInputs in;
  in.passes = &passes;
  in.capture_window = true;
  in.window_capture = &slot;
  auto drawn = present_frame(p, kWindow, in);
  ASSERT_TRUE(drawn) << render_error_text(drawn.error());
  wait_for_frames(p.frame_fences);
  auto shot = finish_screenshot(slot);
  ASSERT_TRUE(shot) << shot.error().message;
  EXPECT_GT(passes.shadow_stats.draw_calls, 0u);
  EXPECT_EQ(passes.scene_stats.draw_calls, 3u);
  const auto pixel = [&](PixelAt a) { return testing::pixel_at(shot->pixels, kWindow.width, a.x, a.y); };
  const Pixel sky = pixel({32, 1});
  EXPECT_GT(sky[2], sky[0]);
  const Pixel lit = pixel(project(scene.camera, {-4, 0, 2}, kWindow));
  const Pixel shadowed = pixel(project(scene.camera, {1.0f, 0, 1.6f}, kWindow));
  EXPECT_GT(brightness(lit), brightness(shadowed) + 40);
}

TEST_F(SceneRendererTest, ARoomLitOnlyByBounceIsBrighterWithGlobalIllumination) {
  SceneRenderer& r = renderer();
  // A floor in the sun and a slab above it whose underside sees only the floor.
  DrawList list;
  list.instances = {placed({0, -0.1f, 0}, {12, 0.2f, 12}, {0.9f, 0.9f, 0.9f, 1}),
                    placed({0, 3, 0}, {5, 0.2f, 5}, {0.9f, 0.9f, 0.9f, 1})};
  list.slots = {0, 1};
  list.batches = {{kCube, 0, 0, 2}};
  list.shadow_batches = list.batches;
  list.gi_batches = list.batches;
  engine::Environment lighting;
  lighting.light_direction = {0.3f, 1, 0.2f};
  lighting.light_intensity = 3;
  lighting.ambient = 0;
  lighting.fog = 0;
  lighting.bloom = 0;
  lighting.gi = 1;
  const CameraView camera = camera_at({0, 1, 9}, {0, 2.9f, 0});
  // Two passes of this room's own: the renderer is shared with the tests
  // before, whose passes may already count.
  const std::uint32_t passes_before = r.gi_stats.pass;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(r.probe_field && r.gi_stats.pass >= passes_before + 2) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(r.prepare_frame(list, lighting, camera, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  ASSERT_TRUE(r.probe_field) << "no probes from the GI thread";
  EXPECT_GT(r.gi_stats.voxels, 0u);
  EXPECT_GT(r.gi_stats.lit_probes, 0u);
  const auto with_gi = picture(r, list, lighting, camera);
  lighting.gi = 0;
  const auto without = picture(r, list, lighting, camera);
  const PixelAt underside = project(camera, {0, 2.9f, 1});
  EXPECT_GT(brightness(at(with_gi, underside)), brightness(at(without, underside)) + 15);
}

// The shared renderer's probes, put back when this goes, for the tests
// after the one that replaces them.
struct KeptProbes {
  explicit KeptProbes(SceneRenderer& renderer) : r(renderer) {}
  KeptProbes(const KeptProbes&) = delete;
  KeptProbes& operator=(const KeptProbes&) = delete;
  ~KeptProbes() {
    r.probe_field = probes;
    r.spare_probe_fields = spares;
    r.gi_grids = grids;
    r.gi_stats = stats;
  }
  SceneRenderer& r;
  decltype(SceneRenderer::probe_field) probes = r.probe_field;
  decltype(SceneRenderer::spare_probe_fields) spares = r.spare_probe_fields;
  decltype(SceneRenderer::gi_grids) grids = r.gi_grids;
  decltype(SceneRenderer::gi_stats) stats = r.gi_stats;
};

// A link to a GI thread that is not there: the test sends its answers.
GiLink stand_in_gi_link(bool in_flight) {
  GiLink link;
  link.requests = std::make_shared<Channel<GiRequest>>();
  link.results = std::make_shared<Channel<GiResult>>();
  link.in_flight = in_flight;
  return link;
}

// The red of probe `index`'s mean as a field's staging buffer holds it.
uint16_t staged_mean(const ProbeField& field, size_t index) {
  return uint16_t(static_cast<const uint32_t*>(field.staging->memory.mapped)[index * 4] & 0xffffu);
}

// The probe light the main pass should read, worked out here as its maths
// says: the eight probes around the point, weighted by distance, by how much
// they face the surface and by whether they count; each cascade faded over
// its last two cells and the near one laid over the far one.
struct KnownProbes {
  std::vector<GpuProbe> probes = std::vector<GpuProbe>(size_t(kGiProbes) * kGiCascades);
  std::array<Vec4f, 2> grids{};

  static float dot3(Vec3f a, Vec3f b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

  Vec4f cascade(size_t c, Vec3f p, Vec3f n, Vec3f dir) const {
    const float s = grids[c][3];
    const Vec3f dims{float(kGiX), float(kGiY), float(kGiZ)};
    Vec3f local, base, f;
    for (int a = 0; a < 3; ++a) {
      local[a] = (p[a] + n[a] * s * 0.25f - grids[c][a]) / s;
      if (local[a] < 0 || local[a] > dims[a] - 1) return {0, 0, 0, 0};
      base[a] = std::min(std::floor(local[a]), dims[a] - 2);
      f[a] = local[a] - base[a];
    }
    Vec3f sum{0, 0, 0};
    float weights = 0;
    for (int k = 0; k < 8; ++k) {
      const Vec3f o{float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)};
      const size_t index = c * kGiProbes + size_t((base[2] + o[2]) * kGiY + base[1] + o[1]) * kGiX + size_t(base[0] + o[0]);
      const GpuProbe& probe = probes[index];
      Vec3f to;
      float t = 1;
      for (int a = 0; a < 3; ++a) {
        t *= o[a] > 0 ? f[a] : 1 - f[a];
        to[a] = grids[c][a] + (base[a] + o[a]) * s - p[a];
      }
      to = normalized_or(to, n);
      const float facing = dot3(to, n) * 0.5f + 0.5f;
      const float w = t * (facing * facing + 0.05f) * probe.mean[3];
      const Vec3f terms{dot3({probe.red[0], probe.red[1], probe.red[2]}, dir),
                        dot3({probe.green[0], probe.green[1], probe.green[2]}, dir),
                        dot3({probe.blue[0], probe.blue[1], probe.blue[2]}, dir)};
      for (int a = 0; a < 3; ++a) sum[a] += std::max(probe.mean[a] + terms[a], 0.0f) * w;
      weights += w;
    }
    if (weights < 1e-4f) return {0, 0, 0, 0};
    float edge = 1e30f;
    for (int a = 0; a < 3; ++a) edge = std::min({edge, local[a], dims[a] - 1 - local[a]});
    return {sum[0] / weights, sum[1] / weights, sum[2] / weights, std::clamp(edge * 0.5f, 0.0f, 1.0f)};
  }

  Vec4f light(Vec3f p, Vec3f n, Vec3f dir) const {
    const Vec4f near = cascade(0, p, n, dir), far = cascade(1, p, n, dir);
    if (far[3] <= 0) return near;
    Vec4f out;
    for (int a = 0; a < 3; ++a) out[a] = far[a] + (near[a] - far[a]) * near[3];
    out[3] = std::max(far[3], near[3]);
    return out;
  }
};

// The main pass reads the probes of a known field as the maths above says.
// The ground (white, fully rough, lit by nothing else) then shows the probe
// light along its normal (and a little of that along the view's
// reflection); the same ground lit instead by a flat sky of the colour the
// two make shows the same pixel. The field's light changes from probe to
// probe, in every channel and direction, and some probes do not count; the
// ground lies on a plane of probes, where their facing weighs most, and one
// point lies where the near cascade fades into the far one.
TEST_F(SceneRendererTest, TheProbeLightOfAKnownFieldIsTheEightProbeInterpolation) {
  SceneRenderer& r = renderer();
  KnownProbes known;
  known.grids = {Vec4f{-24, -12, -24, 1.5f}, Vec4f{-96, -48, -96, 6}};
  for (uint32_t c = 0; c < kGiCascades; ++c) {
    for (uint32_t z = 0; z < kGiZ; ++z) {
      for (uint32_t y = 0; y < kGiY; ++y) {
        for (uint32_t x = 0; x < kGiX; ++x) {
          GpuProbe& p = known.probes[c * kGiProbes + (z * kGiY + y) * kGiX + x];
          // Multiples of 1/256, which half floats hold exactly.
          const bool counts = (x + 2 * y + 3 * z + c) % 7 != 0;
          // Planes of probes a step apart differ most, so that their facing shows.
          p.mean = {float(x % 8 + 8) / 64 + float(y % 2) / 4, float(y % 8 + 4) / 64,
                    float((z + x) % 6 + 2) / 64 + float((y + 1) % 2) / 8, counts ? 1.0f : 0.0f};
          p.red = {float(z % 3) / 128, float(y % 4) / 64 - 1.0f / 64, 0, 0};
          p.green = {0, -float(x % 3) / 128, float(x % 2) / 64, 0};
          p.blue = {float(x % 5) / 256, float(z % 2) / 64, float(y % 3) / 128, 0};
        }
      }
    }
  }
  const KeptProbes kept(r);
  GiLink link = stand_in_gi_link(true);
  GiResult result;
  result.probes = known.probes;
  result.cascades = known.grids;
  link.results->send(std::move(result));
  std::swap(r.gi, link);

  DrawList list;
  GpuInstance ground = placed({0, 0, 0}, {80, 1, 80});
  ground.params = {0, 1, 0, 0};  // fully rough, not metallic
  list.instances = {ground};
  list.slots = {0};
  list.batches = {{kPlane, 0, 0, 1}};
  engine::Environment lit_by_probes;
  lit_by_probes.light_intensity = 0;
  lit_by_probes.ambient = 0;
  lit_by_probes.fog = 0;
  lit_by_probes.bloom = 0;
  lit_by_probes.gi = 1;
  const CameraView camera = camera_at({1, 5, 9}, {2, 0, 0});
  const auto with_probes = picture(r, list, lit_by_probes, camera);
  std::swap(r.gi, link);
  ASSERT_FALSE(with_probes.empty());

  // The ground point a pixel's centre shows.
  const Mat4f to_world = mat_inverse(mat_mul(camera.proj, camera.view));
  const auto ground_at = [&](PixelAt px) {
    const float x = (float(px.x) + 0.5f) / float(kPicture.width) * 2 - 1;
    const float y = 1 - (float(px.y) + 0.5f) / float(kPicture.height) * 2;
    const Vec4f far = mat_apply(to_world, {x, y, 0.5f, 1});
    const Vec3f point{far[0] / far[3], far[1] / far[3], far[2] / far[3]};
    const Vec3f eye = camera.position;
    const float t = eye[1] / (eye[1] - point[1]);
    return Vec3f{eye[0] + (point[0] - eye[0]) * t, 0, eye[2] + (point[2] - eye[2]) * t};
  };
  // The split-sum fit for roughness 1 and the dielectric f0 of 0.04.
  const float fe = 0.04f * (-1.04f * 0.015f + 0.468f) + (1.04f * 0.015f - 0.018f);
  const Vec3f up{0, 1, 0};
  // Within the near cascade, in its fading edge, and beyond it in the far one.
  const Vec3f points[] = {{0, 0, 2}, {3.3f, 0, -1.2f}, {-2.4f, 0, 4.1f}, {5.2f, 0, 1.7f},
                          {1.5f, 0, 3.5f}, {2, 0, -22}, {2.5f, 0, -27}};
  for (const Vec3f point : points) {
    const PixelAt px = project(camera, point);
    ASSERT_TRUE(px.x < kPicture.width && px.y < kPicture.height) << point[0] << ", " << point[2] << " is not in view";
    const Vec3f p = ground_at(px);
    const Vec3f v = normalized_or({camera.position[0] - p[0], camera.position[1] - p[1], camera.position[2] - p[2]}, up);
    const Vec3f reflected{-v[0], v[1], -v[2]};
    const Vec4f along_n = known.light(p, up, up);
    const Vec4f along_r = known.light(p, up, reflected);
    ASSERT_GT(along_n[3], 0) << "the point lies outside both cascades";
    engine::Environment flat_sky = lit_by_probes;
    flat_sky.gi = 0;
    flat_sky.ambient = 1;
    const auto sky = [&](int a) { return (along_n[a] * along_n[3] + fe * along_r[a] * along_r[3]) / (1 + fe); };
    flat_sky.sky_top = {sky(0), sky(1), sky(2)};
    const auto reference = picture(r, list, flat_sky, camera);
    ASSERT_FALSE(reference.empty());
    const Pixel got = at(with_probes, px), want = at(reference, px);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(got[a], want[a], 2) << "channel " << a << " at ground (" << p[0] << ", " << p[2] << ")";
  }
}

// An 8 x 8 texture whose left half (u below 0.5) is one colour and right half another.
engine::PreparedTexture halves_texture(std::array<uint8_t, 3> left, std::array<uint8_t, 3> right, bool color = true) {
  engine::TextureImage image{{8, 8, std::vector<uint8_t>(8 * 8 * 4)}, color};
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const std::array<uint8_t, 3>& c = x < 4 ? left : right;
      uint8_t* texel = &image.image.pixels[(y * 8 + x) * 4];
      texel[0] = c[0];
      texel[1] = c[1];
      texel[2] = c[2];
      texel[3] = 255;
    }
  }
  auto made = engine::prepare_texture(image, nullptr);
  EXPECT_TRUE(made);
  return made ? std::move(*made) : engine::PreparedTexture{};
}

constexpr std::array<uint8_t, 3> kTexelRed{255, 0, 0}, kTexelBlue{0, 0, 255}, kTexelGreen{0, 255, 0};

// Texture ids far past what other tests use, so each test starts from empty entries.
uint32_t fresh_texture_ids(const SceneRenderer& r) { return static_cast<uint32_t>(r.textures.size()) + 16; }

size_t queued_for(const SceneRenderer& r, uint32_t id) {
  return size_t(std::count_if(r.texture_uploads.begin(), r.texture_uploads.end(),
                              [&](const QueuedTexture& q) { return q.id == id; }));
}

bool texture_loaded(const SceneRenderer& r, uint32_t id) { return id < r.textures.size() && r.textures[id]; }

// A textured plane seen from above and in front: x = -1 shows the
// texture's left half, x = 1 its right half.
struct TexturedPlane {
  ReferenceScene scene;
  DrawList list;
  explicit TexturedPlane(uint32_t material) {
    list.instances = {placed({0, 0, 0}, {4, 1, 4})};
    list.batches = {{kPlane, material, 0, 1}};
    list.slots = {0};
  }
};

TEST_F(SceneRendererTest, ATexturedMaterialShowsWhiteUntilItsUploadGoesThenTheTexture) {
  SceneRenderer& r = renderer();
  const uint32_t filler = fresh_texture_ids(r), id = filler + 1;
  const auto material = static_cast<uint32_t>(r.materials.size());
  engine::MaterialRecord m;
  m.base_color_texture = {1, id};
  r.set_material(material, m);
  ASSERT_TRUE(r.add_texture(filler, halves_texture(kTexelGreen, kTexelGreen)));
  ASSERT_TRUE(r.add_texture(id, halves_texture(kTexelRed, kTexelBlue)));
  const uint64_t budget = r.upload_budget;
  r.upload_budget = 1;  // one upload a frame

  TexturedPlane plane(material);
  const auto first = picture(r, plane.list, plane.scene.lighting, plane.scene.camera);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(texture_loaded(r, filler));
  EXPECT_FALSE(texture_loaded(r, id)) << "the second upload waits for the next frame";
  EXPECT_EQ(queued_for(r, id), 1u);
  for (Vec3f p : {Vec3f{-1, 0, 0}, Vec3f{1, 0, 0}}) {
    const Pixel white = at(first, project(plane.scene.camera, p));
    EXPECT_GT(brightness(white), 60) << "the white stand-in";
    EXPECT_NEAR(white[0], white[2], 30) << "the white stand-in";
  }

  const auto second = picture(r, plane.list, plane.scene.lighting, plane.scene.camera);
  r.upload_budget = budget;
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(texture_loaded(r, id));
  EXPECT_EQ(queued_for(r, id), 0u);
  const Pixel left = at(second, project(plane.scene.camera, {-1, 0, 0}));
  const Pixel right = at(second, project(plane.scene.camera, {1, 0, 0}));
  EXPECT_GT(left[0], left[2] + 80) << "the texture's red half";
  EXPECT_GT(right[2], right[0] + 80) << "the texture's blue half";
  ASSERT_TRUE(r.textures[id]);
  EXPECT_EQ(r.textures[id]->image.mip_levels, 4u) << "8x8, 4x4, 2x2, 1x1";
  EXPECT_EQ(r.textures[id]->image.format, VK_FORMAT_R8G8B8A8_SRGB);
  ASSERT_GT(r.texture_albedo.size(), id);
  EXPECT_TRUE(r.texture_albedo[id]) << "the colour summary for global illumination";
}

TEST_F(SceneRendererTest, TheSmallerLevelsAreUploadedAndSampledWhenTheTextureIsMinified) {
  SceneRenderer& r = renderer();
  const uint32_t id = fresh_texture_ids(r);
  // Level 0 red, every smaller level blue: 256 texels across a plane a few
  // dozen pixels wide sample the smaller levels only.
  engine::TextureImage image{{256, 256, std::vector<uint8_t>(256 * 256 * 4, 0)}, true};
  for (size_t i = 0; i < image.image.pixels.size(); i += 4) image.image.pixels[i] = image.image.pixels[i + 3] = 255;
  auto prepared = engine::prepare_texture(image, nullptr);
  ASSERT_TRUE(prepared);
  ASSERT_EQ(prepared->levels.size(), 9u);
  for (size_t i = prepared->levels[1].offset; i < prepared->bytes.size(); i += 4) {
    prepared->bytes[i] = 0;
    prepared->bytes[i + 2] = 255;
  }
  const auto material = static_cast<uint32_t>(r.materials.size());
  engine::MaterialRecord m;
  m.base_color_texture = {1, id};
  r.set_material(material, m);
  ASSERT_TRUE(r.add_texture(id, std::move(*prepared)));
  TexturedPlane plane(material);
  const auto pixels = picture(r, plane.list, plane.scene.lighting, plane.scene.camera);
  ASSERT_FALSE(pixels.empty());
  const Pixel centre = at(pixels, project(plane.scene.camera, {0, 0, 0}));
  EXPECT_GT(centre[2], centre[0] + 60) << "a smaller level, not level 0, is sampled";
}

TEST_F(SceneRendererTest, TheBudgetSpreadsAQueueOverFramesInOrder) {
  SceneRenderer& r = renderer();
  const auto table_before = static_cast<uint32_t>(r.textures.size());
  const uint32_t first = fresh_texture_ids(r);
  const uint64_t each = halves_texture(kTexelRed, kTexelRed).bytes.size();
  ASSERT_EQ(each, (64u + 16u + 4u + 1u) * 4u);
  const uint64_t budget = r.upload_budget;
  engine::Environment lighting;
  lighting.gi = 0;
  const auto frame = [&] {
    ASSERT_TRUE(r.prepare_frame(DrawList{}, lighting, CameraView{}, 0));
    submit_and_wait([&](CommandRecorder& rec) { ASSERT_TRUE(r.flush_uploads(rec)); });
  };
  const auto loaded_count = [&](uint32_t from, uint32_t count) {
    uint32_t n = 0;
    while (n < count && texture_loaded(r, from + n)) ++n;
    for (uint32_t i = n; i < count; ++i) EXPECT_FALSE(texture_loaded(r, from + i)) << "out of order at " << i;
    return n;
  };

  // Two a frame: five take three frames, front first.
  r.upload_budget = 2 * each;
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(r.add_texture(first + i, halves_texture(kTexelRed, kTexelBlue)));
  for (uint32_t expected : {2u, 4u, 5u}) {
    frame();
    EXPECT_EQ(loaded_count(first, 5), expected);
    EXPECT_EQ(r.texture_uploads.size(), 5u - expected);
  }
  EXPECT_EQ(r.uploaded_bytes, each) << "the last frame took one";
  EXPECT_GE(r.textures.size(), first + 5u);
  for (uint32_t i = table_before; i < first; ++i) EXPECT_FALSE(r.textures[i]) << "ids between stay empty";

  // A texture larger than the whole budget goes alone as the first of its frame.
  const uint32_t big = first + 5;
  r.upload_budget = each / 2;
  ASSERT_TRUE(r.add_texture(big, halves_texture(kTexelRed, kTexelBlue)));
  ASSERT_TRUE(r.add_texture(big + 1, halves_texture(kTexelRed, kTexelBlue)));
  frame();
  EXPECT_TRUE(texture_loaded(r, big));
  EXPECT_FALSE(texture_loaded(r, big + 1));
  frame();
  EXPECT_TRUE(texture_loaded(r, big + 1));
  r.upload_budget = budget;
}

TEST_F(SceneRendererTest, AClearedTextureLeavesAnEmptyEntryAndNoQueuedUpload) {
  SceneRenderer& r = renderer();
  const uint32_t id = fresh_texture_ids(r), far = id + 40;
  engine::Environment lighting;
  lighting.gi = 0;
  ASSERT_TRUE(r.add_texture(id, halves_texture(kTexelRed, kTexelBlue)));
  submit_and_wait([&](CommandRecorder& rec) {
    ASSERT_TRUE(r.prepare_frame(DrawList{}, lighting, CameraView{}, 0));
    ASSERT_TRUE(r.flush_uploads(rec));
  });
  ASSERT_TRUE(texture_loaded(r, id));
  const auto material = static_cast<uint32_t>(r.materials.size());
  engine::MaterialRecord colored;
  colored.base_color_texture = {1, id};
  r.set_material(material, colored);
  r.materials[material].descriptor_set = r.materials[0].descriptor_set;
  // A new upload of the same id still queued goes with it.
  ASSERT_TRUE(r.add_texture(id, halves_texture(kTexelRed, kTexelRed)));
  r.clear_texture(id);
  EXPECT_FALSE(texture_loaded(r, id));
  EXPECT_TRUE(std::none_of(r.texture_uploads.begin(), r.texture_uploads.end(),
                           [&](const auto& q) { return q.id == id; }));
  EXPECT_FALSE(r.materials[material].descriptor_set) << "the material is drawn again without it";
  r.clear_texture(far);
  EXPECT_EQ(r.textures.size(), far + 1u) << "the table grows to the id";
  EXPECT_FALSE(texture_loaded(r, far));
}

TEST_F(SceneRendererTest, AReplacedTextureRebuildsTheSetsThatNameIt) {
  SceneRenderer& r = renderer();
  const uint32_t id = fresh_texture_ids(r), normal = id + 1;
  const auto material = static_cast<uint32_t>(r.materials.size());
  engine::MaterialRecord colored;
  colored.base_color_texture = {1, id};
  engine::MaterialRecord bumpy;
  bumpy.normal_texture = {1, normal};
  r.set_material(material, colored);
  r.set_material(material + 1, bumpy);
  const auto flags_of = [&](uint32_t slot) {
    const auto* g = static_cast<const GpuMaterial*>(r.materials[slot].uniform->memory.mapped);
    return uint32_t(g->params[3]);
  };

  TexturedPlane plane(material);
  ASSERT_TRUE(r.add_texture(id, halves_texture(kTexelRed, kTexelRed)));
  const auto red = picture(r, plane.list, plane.scene.lighting, plane.scene.camera);
  ASSERT_FALSE(red.empty());
  const PixelAt middle = project(plane.scene.camera, {0.5f, 0, 0});
  EXPECT_GT(at(red, middle)[0], at(red, middle)[2] + 80);
  ASSERT_TRUE(r.materials[material + 1].descriptor_set);
  EXPECT_EQ(flags_of(material + 1) & kMatNormalMap, 0u) << "no normal map before it has arrived";

  ASSERT_TRUE(r.add_texture(id, halves_texture(kTexelBlue, kTexelBlue)));
  ASSERT_TRUE(r.add_texture(normal, halves_texture({128, 128, 255}, {128, 128, 255}, false)));
  submit_and_wait([&](CommandRecorder& rec) { ASSERT_TRUE(r.flush_uploads(rec)); });
  EXPECT_FALSE(r.materials[material].descriptor_set) << "the set naming the replaced texture is dropped";
  EXPECT_FALSE(r.materials[material + 1].descriptor_set) << "and the one naming the arrived one";
  EXPECT_TRUE(r.materials[0].descriptor_set) << "a set naming neither stays";
  const auto blue = picture(r, plane.list, plane.scene.lighting, plane.scene.camera);
  ASSERT_FALSE(blue.empty());
  EXPECT_GT(at(blue, middle)[2], at(blue, middle)[0] + 80) << "the replacement is drawn";
  EXPECT_NE(flags_of(material + 1) & kMatNormalMap, 0u);
  EXPECT_EQ(r.textures[normal]->image.format, VK_FORMAT_R8G8B8A8_UNORM) << "data, not colour";

  // A refused replacement leaves the loaded texture and the queue alone.
  const std::shared_ptr<Image> before = r.textures[id];
  const size_t queued = r.texture_uploads.size();
  const RenderStatus refused = r.add_texture(id, fail("texture has no pixels"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(render_error_text(refused.error()), "GPU resource error: texture has no pixels");
  EXPECT_EQ(r.textures[id], before);
  EXPECT_EQ(r.texture_uploads.size(), queued);
}

TEST_F(SceneRendererTest, BadTexturesAreRefusedWithTheirTextsAndLargeOnesStartAtAFittingLevel) {
  SceneRenderer& r = renderer();
  const uint32_t id = fresh_texture_ids(r);
  struct Case {
    const char* what;
    std::function<Result<engine::PreparedTexture>()> texture;
    std::string text;
  };
  const std::vector<Case> cases{
      {"failed preparation",
       [] { return Result<engine::PreparedTexture>(fail("texture is 9000x2; the limit is 8192")); },
       "texture is 9000x2; the limit is 8192"},
      {"bytes missing",
       [] {
         auto t = halves_texture(kTexelRed, kTexelBlue);
         t.bytes.resize(t.bytes.size() - 4);
         return Result<engine::PreparedTexture>(std::move(t));
       },
       "texture is 8x8 so it needs 340 bytes, but has 336"},
      {"no size",
       [] {
         auto t = halves_texture(kTexelRed, kTexelBlue);
         t.height = 0;
         return Result<engine::PreparedTexture>(std::move(t));
       },
       "texture has no pixels"},
      {"levels cut short",
       [] {
         auto t = halves_texture(kTexelRed, kTexelBlue);
         t.levels.pop_back();
         return Result<engine::PreparedTexture>(std::move(t));
       },
       "texture is 8x8 but its mip levels do not halve to 1x1"},
  };
  const size_t queued = r.texture_uploads.size();
  for (const Case& c : cases) {
    const RenderStatus refused = r.add_texture(id, c.texture());
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().kind, RenderErrorKind::Resource) << c.what;
    EXPECT_EQ(refused.error().text, c.text) << c.what;
    EXPECT_EQ(r.texture_uploads.size(), queued) << c.what;
  }

  const uint32_t limit = r.texture_size_limit;
  r.texture_size_limit = 4;
  engine::TextureImage wide{{16, 8, std::vector<uint8_t>(16 * 8 * 4, 200)}, true};
  auto prepared = engine::prepare_texture(wide, nullptr);
  ASSERT_TRUE(prepared);
  const RenderStatus added = r.add_texture(id, std::move(*prepared));
  r.texture_size_limit = limit;
  ASSERT_TRUE(added) << added.error().text;
  ASSERT_FALSE(r.texture_uploads.empty());
  const QueuedTexture& q = r.texture_uploads.back();
  EXPECT_EQ(q.id, id);
  EXPECT_EQ(q.bytes, (8u + 2u + 1u) * 4u) << "4x2, 2x1 and 1x1";
  EXPECT_EQ(q.copy.image->image.extent.width, 4u);
  EXPECT_EQ(q.copy.image->image.extent.height, 2u);
  EXPECT_EQ(q.copy.image->image.mip_levels, 3u);
  ASSERT_EQ(q.copy.regions.size(), 3u);
  EXPECT_EQ(q.copy.regions[1].bufferOffset, 32u);
  EXPECT_EQ(q.copy.regions[2].imageSubresource.mipLevel, 2u);
  submit_and_wait([&](CommandRecorder& rec) {
    r.uploaded_bytes = 0;
    ASSERT_TRUE(r.flush_uploads(rec));
  });
  EXPECT_TRUE(texture_loaded(r, id));
}

TEST_F(SceneRendererTest, WithoutNonSolidFillThereIsNoWirePipelineAndTheWireframeViewDrawsLit) {
  EnabledFeatures& features = device()->features;
  const EnabledFeatures saved = features;
  features.fill_mode_non_solid = false;
  RenderSettings settings;
  settings.samples = 1;
  settings.shadow_size = 256;
  auto made = SceneRenderer::create(gpu(), kSceneOutput, settings);
  features = saved;
  ASSERT_TRUE(made) << render_error_text(made.error());
  SceneRenderer& r = **made;
  EXPECT_FALSE(r.wire_pipeline);
  EXPECT_TRUE(r.mesh_pipelines[0][0] && r.lines_pipeline && r.shadow_pipeline_solid) << "the rest is built";

  // The pass stays lit, with the grey albedo of every mode but lit: the
  // picture of the lighting-only view, sky included.
  ReferenceScene scene;
  engine::MaterialRecord red;
  red.base_color = {1, 0, 0, 1};
  const auto red_id = static_cast<uint32_t>(r.materials.size());
  r.set_material(red_id, red);
  scene.list.batches[1].material = red_id;
  DrawStats lighting_stats, wire_stats;
  r.view_mode = ShadingMode::Lighting;
  const auto lighting_only = picture(r, scene.list, scene.lighting, scene.camera, &lighting_stats);
  r.view_mode = ShadingMode::Wireframe;
  const auto wire = picture(r, scene.list, scene.lighting, scene.camera, &wire_stats);
  ASSERT_FALSE(lighting_only.empty());
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(lighting_stats.draw_calls, 3u);
  EXPECT_EQ(wire_stats, lighting_stats) << "sky, ground and cube";
  const Pixel sky = at(wire, {kPicture.width / 2, 2});
  EXPECT_GT(sky[2], sky[0]) << "the sky is drawn";
  EXPECT_GT(brightness(sky), 60) << "not the wireframe view's dark clear";
  const Pixel top = at(wire, project(scene.camera, {0, 2, 0}));
  EXPECT_NEAR(top[0], top[1], 12) << "the red cube is grey";
  for (Vec3f p : {Vec3f{-4, 0, 2}, Vec3f{0, 2, 0}, Vec3f{1.0f, 0, 1.6f}}) {
    const Pixel a = at(wire, project(scene.camera, p)), b = at(lighting_only, project(scene.camera, p));
    EXPECT_NEAR(brightness(a), brightness(b), 6) << "as in the lighting-only view";
  }

  // The draw loop's wire kind draws nothing and succeeds.
  DrawStats stats;
  const MeshDraw cube{kCube, 0, 0, 1};
  submit_and_wait([&](CommandRecorder& rec) {
    const RenderStatus drawn = r.draw_meshes(rec, std::span(&cube, 1), {}, DrawKind::Wire, {}, stats);
    EXPECT_TRUE(drawn);
  });
  EXPECT_EQ(stats, DrawStats{});
}

TEST_F(SceneRendererTest, RequestsToTheGiThreadAreThrottled) {
  SceneRenderer& r = renderer();
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    float gi;
    bool in_flight;
    std::optional<std::chrono::milliseconds> sent_ago;
    bool closed;
    bool sends;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases{
      {"first request", 1, false, std::nullopt, false, true},
      {"GI off", 0, false, std::nullopt, false, false},
      {"GI strength not a number", nan, false, std::nullopt, false, false},
      {"one in flight", 1, true, std::nullopt, false, false},
      {"one in flight long ago", 1, true, std::chrono::milliseconds(500), false, false},
      {"sent just now", 1, false, std::chrono::milliseconds(0), false, false},
      {"sent 40 ms ago", 1, false, std::chrono::milliseconds(40), false, true},
      {"the thread has gone", 1, false, std::nullopt, true, false},
  };
  engine::Environment lighting;
  lighting.fog = 0;
  for (const Case& c : cases) {
    GiLink link = stand_in_gi_link(c.in_flight);
    const auto before = Clock::now();
    if (c.sent_ago) link.last_sent = before - *c.sent_ago;
    const auto last_sent = link.last_sent;
    if (c.closed) link.requests->close();
    const std::shared_ptr<Channel<GiRequest>> requests = link.requests;
    std::swap(r.gi, link);
    lighting.gi = c.gi;
    const auto frame = r.prepare_frame(DrawList{}, lighting, CameraView{}, 0);
    std::swap(r.gi, link);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(requests->size(), c.sends ? 1u : 0u) << c.what;
    EXPECT_EQ(link.in_flight, c.sends || c.in_flight) << c.what;
    if (c.sends) {
      ASSERT_TRUE(link.last_sent) << c.what;
      EXPECT_GE(*link.last_sent, before) << c.what;
    } else {
      EXPECT_EQ(link.last_sent, last_sent) << c.what;
    }
  }

  // Results clear the flight even when a newer one replaces them; only the
  // newest becomes the probes, and the next request waits out the 33 ms.
  // What the shared renderer had is put back for the tests after this one.
  const KeptProbes kept(r);
  GiLink link = stand_in_gi_link(true);
  link.last_sent = Clock::now();
  GiResult older, newer;
  older.probes.assign(3, GpuProbe{{3, 3, 3, 1}, {}, {}, {}});
  older.pass = 4;
  newer.probes.assign(5, GpuProbe{{5, 5, 5, 1}, {}, {}, {}});
  newer.pass = 5;
  link.results->send(std::move(older));
  link.results->send(std::move(newer));
  const std::shared_ptr<Channel<GiRequest>> requests = link.requests;
  std::swap(r.gi, link);
  lighting.gi = 1;
  const auto frame = r.prepare_frame(DrawList{}, lighting, CameraView{}, 0);
  std::swap(r.gi, link);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(link.in_flight);
  EXPECT_EQ(r.gi_stats.pass, 5u);
  ASSERT_TRUE(r.probe_field);
  EXPECT_EQ(staged_mean(*r.probe_field, 4), half_from_float(5));
  EXPECT_EQ(staged_mean(*r.probe_field, 5), 0) << "the sixth probe is none of the newer answer's";
  EXPECT_EQ(requests->size(), 0u) << "the last request went less than 33 ms ago";
}

// A new answer's probes never go into a field a frame still holds; a field
// no frame holds any more takes the next answer.
TEST_F(SceneRendererTest, ProbeFieldsAreFilledAgainOnlyOnceNoFrameHoldsThem) {
  SceneRenderer& r = renderer();
  const KeptProbes kept(r);
  r.probe_field = nullptr;
  r.spare_probe_fields.clear();
  GiLink link = stand_in_gi_link(false);
  std::swap(r.gi, link);
  engine::Environment lighting;
  lighting.gi = 1;
  const auto answer = [&](float value) {
    GiResult result;
    result.probes.assign(4, GpuProbe{{value, value, value, 1}, {}, {}, {}});
    r.gi.in_flight = true;
    r.gi.last_sent = std::chrono::steady_clock::now();
    r.gi.results->send(std::move(result));
    auto frame = r.prepare_frame(DrawList{}, lighting, CameraView{}, 0);
    return frame ? std::optional<PreparedFrame>(std::move(*frame)) : std::nullopt;
  };
  const auto first_value = [](const ProbeField* f) { return staged_mean(*f, 0); };
  std::optional<PreparedFrame> first = answer(1);
  std::optional<PreparedFrame> second = answer(2);
  ASSERT_TRUE(first && second);
  // Only by address: a shared_ptr kept here would hold the field too.
  const ProbeField* first_field = first->probe_field.get();
  const ProbeField* second_field = second->probe_field.get();
  ASSERT_TRUE(first_field && second_field);
  EXPECT_NE(second_field, first_field);
  EXPECT_EQ(first_value(first_field), half_from_float(1)) << "a held field was written";
  EXPECT_EQ(first_value(second_field), half_from_float(2));
  first.reset();
  const std::optional<PreparedFrame> third = answer(3);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->probe_field.get(), first_field) << "the field no frame holds is filled again";
  EXPECT_EQ(first_value(first_field), half_from_float(3));
  EXPECT_EQ(first_value(second_field), half_from_float(2));
  std::swap(r.gi, link);
}

}  // namespace
}  // namespace hv::render
