#pragma once
// The scene renderer: the one owner of the scene's GPU state (shaders and
// pipelines, samplers, default textures, the mesh and material tables, the
// sun and local-light shadow maps, per-view targets and the per-frame
// buffer allocator). Each frame it prepares the draw list into a
// PreparedFrame, records the shadow layers, then the main HDR pass (sky,
// opaque and blended meshes, particles, debug lines) and the post chain.
// Used by one thread at a time: the main thread, or a worker recording a
// headset's eyes while the main thread leaves the renderer alone.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/assets/materials.h"
#include "engine/mesh/mesh.h"
#include "engine/sky/environment.h"
#include "platform/threads/channel.h"
#include "render/cascades/sun_cascades.h"
#include "render/cluster/cluster_lod.h"
#include "render/gi/gi_thread.h"
#include "render/gi/probe_field.h"
#include "render/gpu/command_recorder.h"
#include "render/gpu/frame_arena.h"
#include "render/gpu/gpu_context.h"
#include "render/gpu/sampler.h"
#include "render/local_shadows/local_layers.h"
#include "render/local_shadows/shadow_maps.h"
#include "render/post/post_chain.h"
#include "render/records/frame_overlays.h"
#include "render/scene/frame_jobs.h"
#include "render/scene/frame_uniforms.h"
#include "render/scene/light_clusters.h"
#include "render/scene/texture_uploads.h"

namespace hv::render {

struct RenderSettings {
  uint64_t upload_budget = 64ull << 20;  // texture bytes a frame
  uint32_t samples = 4;                  // requested MSAA count
  uint32_t shadow_size = 2048;           // sun shadow map side
  uint32_t texture_size_limit = 4096;
};

// 0..8 -> 1, 1, 2, 4, 4, 4, 4, 4, 8; above 8 -> 4.
uint32_t scene_sample_count(uint32_t requested);
// The largest count not above `wanted` among `supported` (colour and depth
// attachment counts together); 1 always serves.
uint32_t supported_sample_count(uint32_t wanted, VkSampleCountFlags supported);
// 256 to 8192.
uint32_t sun_shadow_size(uint32_t requested);
// The farthest vertex from the mesh's origin; 0 without vertices.
float mesh_radius(const engine::Mesh& mesh);

struct GpuClusterLod {
  std::shared_ptr<const ClusterLod> lod;
  std::shared_ptr<Buffer> index_buffer;
};

struct GpuMesh {
  std::shared_ptr<Buffer> vertex_buffer;
  std::shared_ptr<Buffer> index_buffer;
  std::optional<GpuClusterLod> cluster_lod;
  std::vector<engine::MeshPart> parts;
  uint64_t upload_id = 0;
  float radius = 0;
};

// The CPU copy of a mesh, shared with the global illumination.
using MeshSource = GiMesh;

struct MaterialSlot {
  std::optional<engine::MaterialRecord> data;  // none: an empty slot
  std::shared_ptr<DescriptorSet> descriptor_set;
  std::shared_ptr<Buffer> uniform;
};

// The material uniform (set 1, binding 0).
struct GpuMaterial {
  Vec4f base_color;
  Vec4f emissive;  // w occlusion strength
  Vec4f params;    // x metallic, y roughness, z alpha cutoff, w flags
  Vec4f extra;     // x normal scale
};
static_assert(sizeof(GpuMaterial) == 64);
inline constexpr uint32_t kMatFromEntity = 1, kMatNormalMap = 2, kMatBlend = 4, kMatMask = 8;

// `normal_loaded`: the slot names a normal texture whose view exists.
GpuMaterial gpu_material(const engine::MaterialRecord& m, bool normal_loaded);
// 2 blended, 1 double-sided, 0 otherwise: which mesh pipeline draws it.
uint8_t material_variant(const engine::MaterialRecord& m);

struct CameraView {
  Mat4f view = mat_identity();
  Mat4f proj = mat_identity();  // reversed-depth infinite perspective; proj[3][2] is the near distance
  Vec3f position{};
  // Other views (a headset's eyes) draw from the frame prepared for this
  // camera, so its shadow layers are drawn whole.
  bool other_views = false;
};

// One list of indirect draws per part of the mesh's cluster data; none: the draw goes whole.
using BatchCut = std::optional<std::vector<std::vector<IndirectDraw>>>;

struct LocalLayer {
  Mat4f view_proj{};
  std::vector<MeshDraw> casters;
  std::vector<BatchCut> cut;
  uint64_t contents = 0;  // what drawing it gives (SceneRenderer::layer_contents)
};

struct PreparedFrame {
  // The instance records and the slots naming them (set 0, bindings 1 and
  // 4): the draw list's slots of the camera and the local layers, then each
  // cascade's casters. Both or neither.
  std::optional<BufferSlice> instance_buffer;
  std::optional<BufferSlice> slot_buffer;
  std::shared_ptr<ProbeField> probe_field;  // only while GI is on and probes have arrived
  std::optional<BufferSlice> particle_buffer;
  std::optional<BufferSlice> line_buffer;
  std::array<std::vector<MeshDraw>, kCascadeCount> cascade_draws;
  std::array<std::vector<BatchCut>, kCascadeCount> cascade_cuts;
  std::array<ShadowCascade, kCascadeCount> cascades{};
  std::array<uint64_t, kCascadeCount> cascade_contents{};  // what drawing each sun layer gives
  std::array<Vec4f, 2> gi_grids{};
  std::vector<MeshDraw> batches;
  std::vector<BatchCut> main_cut;
  std::vector<FrameLight> lights;
  std::vector<LocalLayer> local_layers;
  ShadowMapArray local_shadow_maps;
  std::vector<ParticleRange> particle_ranges;
  engine::Environment lighting;
  float time = 0;
};

// The frame's lights binned into the cell grid of a view; it reads only
// the frame, so any thread may build it while the frame lives.
LightClusters frame_light_clusters(const PreparedFrame& frame, const CameraView& camera);

struct DrawStats {
  uint64_t triangles = 0;
  uint32_t draw_calls = 0;
  uint32_t instances = 0;
  bool operator==(const DrawStats&) const = default;
};

enum class DrawKind : uint8_t { Lit = 0, ShadowSolid = 1, ShadowCutout = 2, Wire = 3 };

struct ViewTargets {
  PostTargets post;
  std::shared_ptr<Image> depth;
  std::shared_ptr<Image> msaa_color;  // only with more than one sample
};

struct ExtentKey {
  uint32_t width = 0, height = 0;
  uint32_t levels = 0;  // bloom levels; 0: the size's own count
  auto operator<=>(const ExtentKey&) const = default;
};

// A depth-image array drawn layer by layer and sampled whole; where each
// stands is tracked for the barriers between the passes, and what each
// holds once a submitted frame drew it (none: not known), so that a layer
// whose drawing would give the same depths is not drawn again.
struct TrackedShadowArray {
  ShadowMapArray maps;
  TrackedImage whole;
  std::vector<TrackedImage> layers;
  std::vector<std::optional<uint64_t>> contents;
};

inline constexpr size_t kMaxViewTargets = 4;
inline constexpr VkDeviceSize kFrameArenaBytes = 8ull << 20;

class SceneRenderer {
 public:
  static RenderResult<std::unique_ptr<SceneRenderer>> create(const GpuContext& gpu, VkFormat output_format,
                                                             const RenderSettings& settings);
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  ~SceneRenderer();

  // The mesh's id, or why it was refused (the tables are then unchanged).
  RenderResult<uint32_t> add_mesh(const engine::Mesh& mesh);
  // The mesh on the GPU; changes only `mesh_uploads`.
  RenderResult<GpuMesh> upload_mesh(const engine::Mesh& mesh);
  // Puts the mesh in place of mesh `id`, or says "unknown mesh <id>"; its
  // cluster levels are built again when it is large enough.
  RenderStatus replace_mesh(uint32_t id, const engine::Mesh& mesh);
  void set_material(uint32_t id, const engine::MaterialRecord& material);
  // Queues a texture from the simulation for upload under `id`; it is
  // sampled once a frame's budget has let its copy through, and a texture
  // that failed its preparation or does not match its own sizes is refused
  // as a GPU resource error with nothing queued. Sides above
  // `texture_size_limit` (or the device's) start at the first level that fits.
  // Empties the texture's entry, growing the table to it, and drops uploads
  // of it still queued; materials that used it draw without it.
  void clear_texture(uint32_t id);
  RenderStatus add_texture(uint32_t id, Result<engine::PreparedTexture> texture);
  // Turns SMAA on or off; a change drops every view's targets.
  void set_view_option(bool smaa);

  // The culled draws with what the layers above draw over them (none
  // unless given).
  RenderResult<PreparedFrame> prepare_frame(const DrawList& draws, const engine::Environment& lighting,
                                            const CameraView& camera, float time,
                                            const FrameOverlays& overlays = FrameOverlays{});
  RenderResult<DrawStats> record_shadows(CommandRecorder& recorder, const PreparedFrame& frame);
  // `clusters`: the frame's lights binned for this camera ahead of time
  // (frame_light_clusters, for instance on a worker); none bins them here.
  // `area`: only this part of the target shows the view (the rest is
  // covered), so the passes draw only it, as the whole picture shows it
  // there, into targets of its size; the rest of the target is cleared to
  // black. An empty area is refused.
  RenderResult<DrawStats> record_scene(CommandRecorder& recorder, const PreparedFrame& frame,
                                       const CameraView& camera, TrackedImage& target,
                                       const LightClusters* clusters = nullptr, PostOverlay* overlay = nullptr,
                                       std::optional<VkRect2D> area = std::nullopt);

  // Records the pending copies, then the queued textures within this
  // frame's budget, whose views then replace those of their ids.
  RenderStatus flush_uploads(CommandRecorder& recorder);
  // Makes the descriptor set of every set material slot that has none.
  RenderStatus refresh_material_sets();
  // Draws mesh parts inside a begun rendering pass with set 0 (and set 2
  // for Lit) bound by the caller; shadow casters with the pipelines that
  // pick their layer when `layered`.
  RenderStatus draw_meshes(CommandRecorder& recorder, std::span<const MeshDraw> draws,
                           std::span<const BatchCut> cuts, DrawKind kind, std::span<const uint8_t> variants,
                           DrawStats& stats, bool layered = false);

  GpuContext gpu;
  uint32_t samples = 1;
  VkFormat output_format = VK_FORMAT_UNDEFINED;
  uint64_t upload_budget = 0;
  uint32_t texture_size_limit = 1;
  uint32_t sun_shadow_size = 256;
  bool smaa = true;
  ShadingMode view_mode = ShadingMode::Lit;

  std::shared_ptr<ShaderModule> sky_module, mesh_module, shadow_module, particle_module, wire_module, lines_module,
      shadow_layered_module;
  std::shared_ptr<GraphicsPipeline> particle_pipeline_alpha, particle_pipeline_additive, wire_pipeline, lines_pipeline,
      shadow_pipeline_solid, shadow_pipeline_cutout, shadow_layered_solid, shadow_layered_cutout;
  // The sky pipelines, indexed by what each leaves out: kSkyFlat the
  // atmosphere (frames that no sky drives draw the flat sky), kSkyWithoutFog
  // the fog (frames whose fog adds nothing to the sky), kSkyWithoutClouds
  // and kSkyWithoutStars the atmosphere's clouds and stars (skies that show
  // none). The flat sky has neither: its pipelines are those without.
  static constexpr size_t kSkyFlat = 1, kSkyWithoutFog = 2, kSkyWithoutClouds = 4, kSkyWithoutStars = 8;
  std::array<std::shared_ptr<GraphicsPipeline>, 16> sky_pipelines;
  // The index of sky_pipelines that draws the sky of the frame's lighting.
  static size_t sky_variant(const engine::Environment& lighting);
  // The three mesh pipelines (culled, double-sided, blended) of each set of
  // reads, indexed by what the set leaves out: kMeshWithoutProbes the probe
  // read (frames without probes), kMeshWithoutLights the local lights' loop
  // (views without local lights), kMeshWithoutSunShadows the sun's cascade
  // reads (frames with sun shadows off). Set 0 reads everything. A device
  // that takes both sides of a branch for every pixel would run them anyway.
  static constexpr size_t kMeshWithoutProbes = 1, kMeshWithoutLights = 2, kMeshWithoutSunShadows = 4;
  std::array<std::array<std::shared_ptr<GraphicsPipeline>, 3>, 8> mesh_pipelines;
  // What the mesh draws of the view being recorded leave out, as an index of mesh_pipelines.
  size_t lit_variant = 0;
  // The three mesh pipelines of the view being recorded.
  std::array<const GraphicsPipeline*, 3> lit_pipelines() const;
  std::shared_ptr<Sampler> shadow_sampler, material_sampler;
  // For materials whose five textures are each a single texel (no texture
  // of their own): any filter reads that texel, the nearest at the least cost.
  std::shared_ptr<Sampler> single_texel_sampler;
  std::shared_ptr<Image> white_texture_srgb, white_texture_linear;
  PendingUploads pending_copies;
  PostPipelines post;
  std::unique_ptr<FrameArena> frame_allocator;

  std::vector<GpuMesh> meshes;
  std::vector<MeshSource> mesh_sources;
  std::vector<MaterialSlot> materials;
  TextureQueue texture_uploads;
  std::vector<std::shared_ptr<Image>> textures;  // by texture id; null until loaded
  uint64_t mesh_uploads = 0;
  // Counts every change of a material or of the textures its set names.
  uint64_t material_changes = 0;
  uint32_t lod_builds_pending = 0;
  std::shared_ptr<Channel<ClusterLodResult>> lod_results;
  float lod_pixels = 1;
  float view_height = 1080;
  uint64_t uploaded_bytes = 0;

  TrackedShadowArray sun_shadow;
  TrackedShadowArray local_shadow;
  std::vector<ShadowedLight> shadowed_lights;
  std::array<CascadeCasters, kCascadeCount> cascade_casters;
  std::vector<Vec4f> caster_spheres;
  std::map<ExtentKey, ViewTargets> view_targets;

  GiLink gi;
  std::shared_ptr<ProbeField> probe_field;
  // Fields of earlier answers, filled again once no frame holds them.
  std::vector<std::shared_ptr<ProbeField>> spare_probe_fields;
  // What the main pass reads while there are no probes: one zero texel.
  std::shared_ptr<ProbeField> no_probes;
  std::shared_ptr<Sampler> probe_sampler;
  std::array<Vec4f, 2> gi_grids{};
  struct GiStats {
    uint32_t voxels = 0, lit_probes = 0;
    float millis = 0;
    uint32_t pass = 0, threads = 0;
  } gi_stats;
  std::shared_ptr<const std::vector<GiMesh>> gi_mesh_cache;
  std::shared_ptr<const std::vector<GiMaterial>> gi_material_cache;
  // Colour summaries of the loaded textures, by texture id.
  std::vector<std::shared_ptr<const engine::AlbedoGrid>> texture_albedo;

 private:
  SceneRenderer() = default;
  RenderStatus build(const GpuContext& gpu, VkFormat output_format, const RenderSettings& settings);
  std::vector<BatchCut> cut_draws(std::span<const MeshDraw> draws, SlotInstances drawn, const CutView& view,
                                  uint32_t slot_offset) const;
  void flush_texture_uploads(CommandRecorder& recorder);
  void forget_texture_sets(uint32_t id);
  RenderStatus take_cluster_results();
  // Starts the copy of a newest answer's probes into a buffer on `jobs`.
  RenderStatus take_gi_results(FrameJobs& jobs, std::optional<GiResult>& newest);
  // Starts the copy and send of a request on `jobs` when one is due.
  void request_gi(FrameJobs& jobs, const DrawList& draws, const engine::Environment& lighting, Vec3f camera);
  // What a frame's preparation keeps from frame to frame for its storage.
  struct PrepareScratch {
    std::vector<float> mesh_radii;
    std::vector<Mat4f> local_view_projs;
    std::vector<CasterLight> caster_lights;
    LayerCasters layer_casters;
  } scratch_;
  RenderResult<BufferSlice> write_uniforms(CommandRecorder& recorder, const PreparedFrame& frame,
                                           const FrameUniformView& view);
  // A shadow layer to draw: which of its array, the array's size, the area
  // read, its matrix (none: only cleared) and its casters.
  struct LayerDraw {
    size_t index = 0;
    uint32_t size = 0;
    LayerArea area;
    const Mat4f* view_proj = nullptr;
    std::span<const MeshDraw> draws;
    std::span<const BatchCut> cuts;
  };
  // Clears the area of each layer and draws its casters into it; the layers
  // were moved to depth attachments already (move_layers_to_draw).
  RenderResult<DrawStats> record_layers(CommandRecorder& recorder, const PreparedFrame& frame,
                                        TrackedShadowArray& array, std::span<const LayerDraw> layers);
  // Inside a begun pass over the layer (over its whole array when `layered`).
  RenderStatus draw_casters(CommandRecorder& recorder, const PreparedFrame& frame, const LayerDraw& layer,
                            bool layered, DrawStats& stats);
  // What drawing a shadow layer gives, as one number: its matrix (none:
  // only cleared), size and drawn area, each draw's mesh (its upload and cluster
  // levels), material and instances (placement and sway), the cluster cut
  // (`cut_offset` taken off its first instances), and the wind and time
  // where a caster sways in it. With the materials' changes, which the
  // recording adds, equal numbers give equal depths.
  uint64_t layer_contents(const Mat4f* view_proj, uint32_t size, const LayerArea& area, std::span<const MeshDraw> draws,
                          std::span<const BatchCut> cuts, uint32_t cut_offset, SlotInstances instances,
                          const engine::Environment& lighting, float time) const;
  RenderResult<ViewTargets*> view_targets_for(VkExtent2D extent, uint32_t bloom_levels = 0);
  RenderStatus record_particles(CommandRecorder& recorder, const PreparedFrame& frame, const BufferSlice& uniforms,
                                DrawStats& stats);
  RenderStatus record_lines(CommandRecorder& recorder, const PreparedFrame& frame, const BufferSlice& uniforms,
                            DrawStats& stats);
};

}  // namespace hv::render
