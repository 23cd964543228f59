/*
 * Sets up the GPU objects that drawing a scene needs and keeps the mesh and material tables
 * current. create() hands out a renderer only once build() has succeeded. build() compiles
 * shaders, collects the pipeline builds and runs them, makes samplers, shadow maps, the frame
 * arena and default textures, and last adds the built-in material and meshes through the same
 * calls used later. add_mesh and replace_mesh share upload_mesh and start a cluster LOD build for
 * large meshes, tagged with an upload id. The variant functions return pipeline indices, so their
 * choices must agree with the tables build() fills.
 */
#include "render/scene/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/assets/texture_prep.h"
#include "engine/mesh/builtin_meshes.h"
#include "render/gpu/vk_text.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/scene/scene_shaders.h"

namespace hv::render {

namespace {

constexpr VkFormat kSceneHdrFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kSceneDepthFormat = VK_FORMAT_D32_SFLOAT;

// The offsets are written by hand and must follow the field order of engine::Vertex: three 3-float
// vectors at 0, 12 and 24, then a 2-float one at 36. The stride comes from sizeof, so a field
// added at the end needs no change here, but one added or moved earlier does.
VertexInput mesh_vertex_input() {
  VertexInput in;
  in.bindings = {{0, sizeof(engine::Vertex), VK_VERTEX_INPUT_RATE_VERTEX}};
  in.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                   {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                   {2, 0, VK_FORMAT_R32G32B32_SFLOAT, 24},
                   {3, 0, VK_FORMAT_R32G32_SFLOAT, 36}};
  return in;
}

constexpr BlendSettings kAlphaBlend{VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                                    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD};
// Colour is added on top of what is there, scaled by source alpha. The alpha factors are zero and
// one, so the target's own alpha is left as it was.
constexpr BlendSettings kAdditiveBlend{VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD,
                                       VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD};

PipelineInputs hdr_inputs(uint32_t samples) {
  PipelineInputs in;
  in.formats.colors = {kSceneHdrFormat};
  in.formats.depth = kSceneDepthFormat;
  // The cast works because each Vulkan sample count bit has the value of its count, for example
  // VK_SAMPLE_COUNT_4_BIT is 4. The count must therefore be a power of two that the device
  // supports.
  in.multisample.samples = static_cast<VkSampleCountFlagBits>(samples);
  return in;
}

// The fragment constants of a pipeline variant: each pair's constant is
// made 0 where its bit of `variant` is set (the part it switches is left out).
std::vector<std::pair<uint32_t, uint32_t>> constants_left_out(
    size_t variant, std::initializer_list<std::pair<size_t, uint32_t>> bits) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (auto [bit, constant] : bits)
    if ((variant & bit) != 0) out.push_back({constant, 0});
  return out;
}

}  // namespace

// Largest distance of a vertex from the mesh's own origin, not from its centre: a small mesh
// modelled 10 units off the origin gets a radius of at least about 10. A mesh without vertices
// gives 0.
float mesh_radius(const engine::Mesh& mesh) {
  float radius = 0;
  for (const engine::Vertex& v : mesh.vertices) {
    const float len = std::sqrt(v.position.x * v.position.x + v.position.y * v.position.y +
                                v.position.z * v.position.z);
    // A vertex with a NaN coordinate is passed over, so the radius still covers the remaining
    // ones.
    if (!std::isnan(len)) radius = std::max(radius, len);
  }
  return radius;
}

// Maps the requested setting to a power of two: 0 and 1 give 1, 2 gives 2, 3 to 7 give 4, 8 gives
// 8, and anything above gives 4. The result is a wish only; supported_sample_count fits it to the
// device.
uint32_t scene_sample_count(uint32_t n) {
  constexpr std::array<uint32_t, 9> kTable{1, 1, 2, 4, 4, 4, 4, 4, 8};
  return n < kTable.size() ? kTable[n] : 4;
}

// Halves the wanted count until its bit is in the mask. With 8 wanted and a mask of 7 (counts 1, 2
// and 4), 8 & 7 is 0, then 4 & 7 is not, so 4 is returned. `wanted` must be a power of two for the
// bit test to name a single count.
uint32_t supported_sample_count(uint32_t wanted, VkSampleCountFlags supported) {
  for (uint32_t count = wanted; count > 1; count /= 2) {
    if (supported & count) return count;
  }
  return 1;
}

// Only the range is enforced: 0 becomes 256 and 10000 becomes 8192, while 1000 stays 1000 and is
// not rounded to a power of two.
uint32_t sun_shadow_size(uint32_t requested) { return std::clamp(requested, 256u, 8192u); }

// The second index into mesh_pipelines, in the order of build()'s loop: 0 culls back faces, 1
// culls nothing, 2 blends. Blending is tested first, so a blended material gets 2 whether or not
// it is double sided; pipeline 2 does not cull either.
uint8_t material_variant(const engine::MaterialRecord& m) {
  if (m.alpha_mode == engine::kAlphaBlend) return 2;
  return m.double_sided ? 1 : 0;
}

// `normal_loaded` comes from the caller rather than the record, so the normal map flag can stay
// off until there is a texture to sample.
GpuMaterial gpu_material(const engine::MaterialRecord& m, bool normal_loaded) {
  uint32_t flags = 0;
  float cutoff = 0;
  if (m.mesh_colors) flags |= kMatFromEntity;
  if (normal_loaded) flags |= kMatNormalMap;
  if (m.alpha_mode == engine::kAlphaBlend) {
    flags |= kMatBlend;
    // Blended materials get a fixed cutoff and the record's own alpha_cutoff is ignored; it counts
    // only for masked ones. Opaque materials keep 0.
    cutoff = 0.5f;
  } else if (m.alpha_mode == engine::kAlphaMask) {
    flags |= kMatMask;
    cutoff = m.alpha_cutoff;
  }
  GpuMaterial g{};
  g.base_color = m.base_color;
  g.emissive = {m.emission[0], m.emission[1], m.emission[2], m.fourth_factor};
  // The flag bits travel as a float's numeric value, not its bit pattern, so the reader has to
  // convert back to an integer. A float holds integers exactly up to 2^24, which bounds the flag
  // bits that can be used.
  g.params = {m.metallic, m.roughness, cutoff, float(flags)};
  g.extra = {m.normal_scale, 0, 0, 0};
  return g;
}

RenderResult<std::unique_ptr<SceneRenderer>> SceneRenderer::create(const GpuContext& gpu, VkFormat output_format,
                                                                   const RenderSettings& settings) {
  std::unique_ptr<SceneRenderer> renderer(new SceneRenderer());
  // On failure the partly built renderer is destroyed here, so the destructor has to cope with
  // members build() had not reached.
  if (auto built = renderer->build(gpu, output_format, settings); !built) return std::unexpected(built.error());
  return renderer;
}

size_t SceneRenderer::sky_variant(const engine::Environment& e) {
  // As the frame's uniforms carry them (see fill_frame_uniforms): the
  // atmosphere where a sky drives the light; fog where its falloff and its
  // density are above 0 (a fog of no density adds nothing); clouds from a
  // coverage of 0.01; stars where the night's weight is not 0.
  size_t variant = 0;
  // Without an active sky the cloud and star bits are set together with the flat one, because
  // build() makes flat pipelines only for that combination. Fog stays a free choice, which leaves
  // two flat variants.
  if (!e.sky_active) variant |= kSkyFlat | kSkyWithoutClouds | kSkyWithoutStars;
  // Written as a negated comparison so that a NaN falloff also counts as no fog; the cloud test
  // below treats a NaN coverage the same way.
  if (!(std::max(e.fog_falloff, 0.0f) > 0.0f) || e.fog <= 0.0f) variant |= kSkyWithoutFog;
  if (!(e.cloud_coverage >= 0.01f)) variant |= kSkyWithoutClouds;
  if (e.night == 0.0f) variant |= kSkyWithoutStars;
  return variant;
}

SceneRenderer::~SceneRenderer() {
  // The channel is null if build() failed before making it. LOD jobs hold their own shared pointer
  // to it, so it can outlive the renderer, and closing it marks that nobody will collect further
  // results.
  if (lod_results) lod_results->close();
}

RenderStatus SceneRenderer::build(const GpuContext& context, VkFormat format, const RenderSettings& settings) {
  const std::shared_ptr<Device>& device = context.device;
  // The mapped count is lowered to what the device offers for colour and
  // depth attachments together, so that every setting draws.
  const VkSampleCountFlags offered =
      device->limits.framebufferColorSampleCounts & device->limits.framebufferDepthSampleCounts;
  samples = supported_sample_count(scene_sample_count(settings.samples), offered);
  // The member hides the free function of the same name inside the class, hence the namespace
  // qualifier.
  sun_shadow_size = render::sun_shadow_size(settings.shadow_size);

  // The order must match the first six texts from scene_shader_texts(), since the compiled modules
  // are assigned by index below.
  std::array<std::shared_ptr<ShaderModule>*, 6> modules{&sky_module,      &mesh_module, &shadow_module,
                                                        &particle_module, &wire_module, &lines_module};
  // The post chain depends on none of the scene's own steps: it is made
  // beside them, and taken (its error too) where it comes in their order.
  struct PostMade {
    RenderResult<PostPipelines> post;
    // The task collects its copies in a list of its own, so it never touches pending_copies while
    // this thread appends to it. The two are joined after get().
    PendingUploads uploads;
  };
  // The task reads `context` by reference. That holds on the early error returns too, because the
  // destructor of a future from std::async waits for the task to end.
  std::future<PostMade> post_ready = std::async(std::launch::async, [&context, format] {
    PendingUploads uploads;
    RenderResult<PostPipelines> made = create_post_pipelines(context, format, uploads);
    return PostMade{std::move(made), std::move(uploads)};
  });
  std::vector<ShaderText> texts = scene_shader_texts();
  // Cuts the list just before the layered shadow shader, which needs the device to let a vertex
  // stage write the layer. shadow_layered_module then stays null and the layered pipelines are
  // skipped further down.
  if (!device->features.shader_output_layer) texts.resize(kLayeredShadowShader);
  auto compiled = compile_glsl_set(device, texts);
  if (!compiled) return std::unexpected(shader_render_error(compiled.error()));
  for (size_t i = 0; i < modules.size(); ++i) *modules[i] = (*compiled)[i];
  if (compiled->size() > kLayeredShadowShader) shadow_layered_module = (*compiled)[kLayeredShadowShader];

  PipelineSteps pipelines;
  {
    // The sky lies at the far depth (0) and is drawn after the opaque meshes,
    // only where none has written depth: what it shows is what it showed
    // drawn first and covered, without shading the covered pixels.
    PipelineInputs in = hdr_inputs(samples);
    // No depth write, and equal depth passes: the sky sits at exactly 0, the same value as
    // untouched background, so a strict GREATER would reject it everywhere.
    in.depth.test = DepthTest{false, VK_COMPARE_OP_GREATER_OR_EQUAL};
    for (size_t variant = 0; variant < sky_pipelines.size(); ++variant) {
      const bool flat = (variant & kSkyFlat) != 0;
      // Flat variants that still ask for clouds or stars are not built and their slots stay empty.
      // sky_variant() never returns such an index.
      if (flat && (variant & (kSkyWithoutClouds | kSkyWithoutStars)) != (kSkyWithoutClouds | kSkyWithoutStars))
        continue;
      in.fragment_constants = constants_left_out(variant, {{kSkyFlat, kSkyAtmosphereConstant},
                                                           {kSkyWithoutFog, kSkyFogConstant},
                                                           {kSkyWithoutClouds, kSkyCloudsConstant},
                                                           {kSkyWithoutStars, kSkyStarsConstant}});
      // The closure copies `in`, because the loop changes it for the next variant. `device` can be
      // captured by reference since it lives until run() has finished.
      pipelines.pipeline(&sky_pipelines[variant],
                         [&device, this, in] { return build_graphics_pipeline(device, sky_module, nullptr, in); });
    }
  }
  auto mesh_layout = pipeline_layout_from_reflection(device, mesh_module);
  auto particle_layout = pipeline_layout_from_reflection(device, particle_module);
  if (!mesh_layout) {
    pipelines.error(mesh_layout.error());
  } else {
    const std::shared_ptr<PipelineLayout> layout = *mesh_layout;
    // Three pipelines per variant, numbered as material_variant() returns them: 0 single sided, 1
    // double sided, 2 blended.
    for (size_t i = 0; i < 3; ++i) {
      const bool blended = i == 2;
      PipelineInputs in = hdr_inputs(samples);
      in.vertex_input = mesh_vertex_input();
      in.raster.cull = i == 0 ? VkCullModeFlags(VK_CULL_MODE_BACK_BIT) : VkCullModeFlags(VK_CULL_MODE_NONE);
      // Scene depth is reversed, with 0 at the far end, so GREATER keeps the nearer surface.
      // Blended surfaces are tested against depth but do not write it, so they cannot hide what is
      // drawn behind them afterwards.
      in.depth.test = DepthTest{!blended, VK_COMPARE_OP_GREATER};
      if (blended) in.blend = kAlphaBlend;
      for (size_t variant = 0; variant < mesh_pipelines.size(); ++variant) {
        in.fragment_constants = constants_left_out(variant, {{kMeshWithoutProbes, kReadsProbesConstant},
                                                             {kMeshWithoutLights, kReadsLightsConstant},
                                                             {kMeshWithoutSunShadows, kReadsSunShadowsConstant}});
        pipelines.pipeline(&mesh_pipelines[variant][i],
                           [&device, this, layout, in] { return build_graphics_pipeline(device, mesh_module, layout, in); });
      }
    }
  }
  // The steps from here on are skipped when the mesh layout failed, as the wire and shadow
  // pipelines need it too. That error is already recorded, so a particle layout error is reported
  // only when the mesh layout is good.
  if (mesh_layout && !particle_layout) {
    pipelines.error(particle_layout.error());
  } else if (mesh_layout) {
    for (auto [slot, blend] : {std::pair{&particle_pipeline_alpha, kAlphaBlend},
                               std::pair{&particle_pipeline_additive, kAdditiveBlend}}) {
      PipelineInputs in = hdr_inputs(samples);
      // Particles are hidden by nearer surfaces but leave depth alone, so they do not cut holes in
      // one another. No vertex input is set, so their vertex stage has to get its data from
      // elsewhere than vertex buffers.
      in.depth.test = DepthTest{false, VK_COMPARE_OP_GREATER};
      in.blend = blend;
      pipelines.pipeline(slot, [&device, this, layout = *particle_layout, in] {
        return build_graphics_pipeline(device, particle_module, layout, in);
      });
    }
    // Line polygon mode is an optional Vulkan feature. Without it wire_pipeline stays empty, so
    // code that draws with it must check first.
    if (device->features.fill_mode_non_solid) {
      PipelineInputs in = hdr_inputs(samples);
      in.vertex_input = mesh_vertex_input();
      in.raster.polygon = VK_POLYGON_MODE_LINE;
      in.depth.test = DepthTest{true, VK_COMPARE_OP_GREATER};
      pipelines.pipeline(&wire_pipeline, [&device, this, layout = *mesh_layout, in] {
        return build_graphics_pipeline(device, wire_module, layout, in);
      });
    }
    {
      PipelineInputs in = hdr_inputs(samples);
      in.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
      // Equal depth passes, so a line drawn exactly on a surface is not rejected by that surface's
      // own depth.
      in.depth.test = DepthTest{false, VK_COMPARE_OP_GREATER_OR_EQUAL};
      in.blend = kAlphaBlend;
      pipelines.pipeline(&lines_pipeline, [&device, this, in] {
        return build_graphics_pipeline(device, lines_module, nullptr, in);
      });
    }
    const ShaderEntryPoint* vs = shadow_module->find("vs_main");
    const ShaderEntryPoint* fs = shadow_module->find("fs_main");
    const ShaderEntryPoint* solid = shadow_module->find("fs_solid");
    // The entry points are checked one by one so that the error names the missing one, and so that
    // the pipeline steps below never get a null fragment stage.
    if (!vs) {
      pipelines.error(RenderError{RenderErrorKind::Shader, "missing entry point vs_main"});
    } else if (!fs) {
      pipelines.error(RenderError{RenderErrorKind::Shader, "missing entry point fs_main"});
    } else if (!solid) {
      pipelines.error(RenderError{RenderErrorKind::Shader, "shadow.glsl has no fs_solid"});
    } else {
      // Starts from plain inputs instead of hdr_inputs(): shadow passes write depth only, with no
      // colour target and no scene multisampling.
      PipelineInputs in;
      in.formats.depth = kSceneDepthFormat;
      in.vertex_input = mesh_vertex_input();
      // Shadow depth runs the usual way, smaller being nearer the light, opposite to the scene's
      // reversed depth. The comparison in shadow_sampler has to keep to the same direction.
      in.depth.test = DepthTest{true, VK_COMPARE_OP_LESS};
      // A positive bias pushes stored depth away from the light, which keeps a lit surface from
      // shadowing itself.
      in.raster.depth_bias = DepthBias{1.5f, 0, 2.0f};
      // A cascade draws only the texels its view reads.
      in.dynamic_scissor = true;
      // Where a vertex stage can pick its layer, the layers to draw of an
      // array are drawn in one pass instead of one each, by the casters'
      // pipelines whose vertex stage does so.
      const ShaderEntryPoint* layered = shadow_layered_module ? shadow_layered_module->find("vs_main") : nullptr;
      struct ShadowPipeline {
        std::shared_ptr<GraphicsPipeline>* slot;
        const std::shared_ptr<ShaderModule>* vertex_module;
        const ShaderEntryPoint* vertex;
        const ShaderEntryPoint* fragment;
      };
      const std::array<ShadowPipeline, 4> shadow_pipelines{{
          {&shadow_pipeline_solid, &shadow_module, vs, solid},
          {&shadow_pipeline_cutout, &shadow_module, vs, fs},
          {&shadow_layered_solid, &shadow_layered_module, layered, solid},
          {&shadow_layered_cutout, &shadow_layered_module, layered, fs},
      }};
      for (const ShadowPipeline& p : shadow_pipelines) {
        // `vertex` is null for the two layered entries when the layered module was not compiled or
        // has no vs_main; their slots then stay empty.
        if (!p.vertex) continue;
        PipelineInputs stage_in = in;
        // Comparing the fragment pointer catches both solid entries, plain and layered. Cutout
        // casters keep the constant's default on every device.
        if (p.fragment == solid && context.summary.kind == GpuKind::Cpu)
          stage_in.fragment_constants = {{kKeepsDiscardConstant, 0}};
        // Shadow stages use the mesh pipeline layout, so whatever they bind must fit what
        // mesh_module declares. `p` is copied, but its module pointer refers to a member of the
        // renderer, which outlives the call.
        pipelines.pipeline(p.slot, [&device, this, p, layout = *mesh_layout, stage_in] {
          return build_pipeline_from_stages(device, {{*p.vertex_module, p.vertex, 0}, {shadow_module, p.fragment, 0}},
                                            layout, stage_in);
        });
      }
    }
  }
  // The modules and layouts used by the closures must be in place by now. A failure ends build()
  // before any shadow map or sampler is made.
  if (auto made = pipelines.run(); !made) return made;

  auto sun = create_shadow_maps(context, sun_shadow_size, kCascadeCount);
  if (!sun) return std::unexpected(sun.error());
  sun_shadow.maps = std::move(*sun);

  {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.compareEnable = VK_TRUE;
    // A sample returns 1 where the reference depth is no farther than the stored one, that is,
    // where the point is lit. With linear filtering the comparison results are blended, which
    // softens the shadow edge.
    info.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    auto made = create_sampler(device, info);
    if (!made) return std::unexpected(made.error());
    shadow_sampler = *made;
    info = VkSamplerCreateInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // A zeroed maxLod would hold sampling at the base mip level; 1000 is Vulkan's value for no
    // clamp.
    info.maxLod = 1000;
    // Anisotropy may be turned on only where the device feature is, and must not exceed the
    // device's limit; 16 caps it on devices that allow more.
    if (device->features.sampler_anisotropy) {
      info.anisotropyEnable = VK_TRUE;
      info.maxAnisotropy = std::min(device->limits.maxSamplerAnisotropy, 16.0f);
    }
    made = create_sampler(device, info);
    if (!made) return std::unexpected(made.error());
    material_sampler = *made;
    // Starting again from a fresh struct drops the anisotropy and maxLod set for the previous
    // sampler.
    info = VkSamplerCreateInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    made = create_sampler(device, info);
    if (!made) return std::unexpected(made.error());
    single_texel_sampler = *made;
  }

  frame_allocator = std::make_unique<FrameArena>(FrameArenaSettings{
      context.memory, kFrameArenaBytes,
      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT});
  // Must exist before the first add_mesh() below, which passes it on to the LOD jobs.
  lod_results = std::make_shared<Channel<ClusterLodResult>>();

  // One white texel is uploaded twice, once as sRGB and once as linear. White reads as 1 in both,
  // so multiplying by the sample changes nothing.
  for (auto [slot, color] : {std::pair{&white_texture_srgb, true}, std::pair{&white_texture_linear, false}}) {
    auto prepared = engine::prepare_texture({engine::RgbaImage{1, 1, {255, 255, 255, 255}}, color}, nullptr);
    if (!prepared) return render_fail(RenderErrorKind::Resource, prepared.error().message);
    auto made = upload_texture_image(context.memory, std::move(*prepared), pending_copies);
    if (!made) return std::unexpected(made.error());
    *slot = *made;
  }
  // Waits for the post chain if it is still being made. Its error is looked at only here, so an
  // earlier failure in the scene's own steps is reported first.
  PostMade post_made = post_ready.get();
  if (!post_made.post) return std::unexpected(post_made.post.error());
  post = std::move(*post_made.post);
  pending_copies.insert(pending_copies.end(), post_made.uploads.begin(), post_made.uploads.end());

  // Must be set before the meshes are added at the end, as upload_mesh() reads the device and
  // memory from `gpu` and not from `context`.
  gpu = context;
  auto none = create_probe_field(context.memory, false);
  if (!none) return std::unexpected(none.error());
  no_probes = *none;
  {
    // The probe volumes are read whole texel by whole texel.
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    auto made = create_sampler(device, info);
    if (!made) return std::unexpected(made.error());
    probe_sampler = *made;
  }
  auto local = create_shadow_maps(context, 4, 1);
  if (!local) return std::unexpected(local.error());
  local_shadow.maps = std::move(*local);
  gi = start_gi_thread();
  output_format = format;
  upload_budget = settings.upload_budget;
  // A setting of 0 becomes 1, so the limit is never zero.
  texture_size_limit = std::max(settings.texture_size_limit, 1u);

  set_material(0, engine::builtin_mesh_material());
  // The mesh table is still empty, so the built-in meshes get ids 0, 1, 2 and so on in list order.
  // Reordering that list changes their ids.
  for (const engine::Mesh& mesh : engine::builtin_meshes()) {
    if (auto added = add_mesh(mesh); !added) return std::unexpected(added.error());
  }
  return {};
}

// Checks the mesh and makes its buffers without touching the mesh tables, so when it fails the
// callers return with those tables unchanged.
RenderResult<GpuMesh> SceneRenderer::upload_mesh(const engine::Mesh& mesh) {
  if (mesh.indices.empty()) return render_fail(RenderErrorKind::Resource, "mesh has no triangles");
  if (auto valid = mesh.validate(); !valid) return render_fail(RenderErrorKind::Resource, valid.error().message);
  // The device limit is the highest index value, so one more vertex than that fits: 65535 allows
  // 65536 vertices. The sum is done in 64 bits because a limit of 2^32 - 1 would wrap to 0 in 32.
  const uint64_t limit = uint64_t(gpu.device->limits.maxDrawIndexedIndexValue) + 1;
  if (mesh.vertices.size() > limit)
    return render_fail(RenderErrorKind::Resource,
                       "mesh has " + std::to_string(mesh.vertices.size()) + " vertices; this GPU indexes at most " + std::to_string(limit));
  GpuMesh out;
  // Each upload that passes the checks takes a new number, starting at 1. It tells apart
  // successive meshes stored under the same id.
  out.upload_id = ++mesh_uploads;
  auto vertices = create_filled_buffer(gpu.memory, mesh.vertices.data(), mesh.vertices.size() * sizeof(engine::Vertex),
                                       VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, MemoryUse::Stream);
  if (!vertices) return std::unexpected(vertices.error());
  auto indices = create_filled_buffer(gpu.memory, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t),
                                      VK_BUFFER_USAGE_INDEX_BUFFER_BIT, MemoryUse::Stream);
  if (!indices) return std::unexpected(indices.error());
  out.vertex_buffer = *vertices;
  out.index_buffer = *indices;
  // A mesh that lists no parts gets a single one spanning its whole index buffer: 36 indices give
  // {0, 36, 0}. Stored meshes therefore have at least one part.
  out.parts = mesh.parts.empty()
                  ? std::vector<engine::MeshPart>{{0, static_cast<uint32_t>(mesh.indices.size()), 0}}
                  : mesh.parts;
  out.radius = mesh_radius(mesh);
  return out;
}

RenderResult<uint32_t> SceneRenderer::add_mesh(const engine::Mesh& mesh) {
  auto uploaded = upload_mesh(mesh);
  if (!uploaded) return std::unexpected(uploaded.error());
  const auto id = static_cast<uint32_t>(meshes.size());
  // Read before the move below, which leaves `uploaded` with unspecified contents.
  const uint64_t upload_id = uploaded->upload_id;
  const float radius = uploaded->radius;
  meshes.push_back(std::move(*uploaded));
  // Keeps a CPU copy of the mesh beside the GPU one. Both lists grow together here, so an id
  // indexes either.
  mesh_sources.push_back({std::make_shared<const engine::Mesh>(mesh), nullptr, radius});
  // The cached data was gathered from the earlier set of meshes, so it is dropped on each change.
  gi_mesh_cache = nullptr;
  // Counts whole triangles, three indices each. Smaller meshes start no build and do not raise the
  // pending count.
  if (mesh.indices.size() / 3 >= kClusterLodMinTriangles) {
    ++lod_builds_pending;
    start_cluster_lod_build(ClusterLodJob{mesh, id, upload_id, lod_results});
  }
  return id;
}

// Keeps the id, so whatever refers to the mesh by number shows the new one. An error, whether from
// the upload or an unknown id, leaves the old mesh in place.
RenderStatus SceneRenderer::replace_mesh(uint32_t id, const engine::Mesh& mesh) {
  auto uploaded = upload_mesh(mesh);
  if (!uploaded) return std::unexpected(uploaded.error());
  if (id >= meshes.size()) return render_fail(RenderErrorKind::Resource, "unknown mesh " + std::to_string(id));
  const uint64_t upload_id = uploaded->upload_id;
  const float radius = uploaded->radius;
  meshes[id] = std::move(*uploaded);
  if (id < mesh_sources.size()) mesh_sources[id] = {std::make_shared<const engine::Mesh>(mesh), nullptr, radius};
  gi_mesh_cache = nullptr;
  // A build still running for the old mesh comes back with the old upload
  // id and is dropped.
  if (mesh.indices.size() / 3 >= kClusterLodMinTriangles) {
    ++lod_builds_pending;
    start_cluster_lod_build(ClusterLodJob{mesh, id, upload_id, lod_results});
  }
  return {};
}

// Overwrites the whole slot, so both pointers beside the record are reset even when only a factor
// changed. An id past the end grows the table: id 5 on a table of one makes six slots, with 1 to 4
// default ones.
void SceneRenderer::set_material(uint32_t id, const engine::MaterialRecord& material) {
  // Widened before adding, since the largest 32-bit id plus one would wrap to 0.
  if (id >= materials.size()) materials.resize(size_t(id) + 1);
  materials[id] = MaterialSlot{material, nullptr, nullptr};
  gi_material_cache = nullptr;
  ++material_changes;
}

void SceneRenderer::set_view_option(bool on) {
  // Returning early when nothing changes keeps the existing view targets, so the call can be
  // repeated with the same value at no cost.
  if (on == smaa) return;
  smaa = on;
  // Targets made under the previous setting are dropped for all views.
  view_targets.clear();
}

}  // namespace hv::render
