#pragma once
// The post-processing chain: a view's HDR image becomes the shown image
// through a bloom pyramid (down, then up), a composite pass (bloom,
// exposure, tone mapping, dither) and, when the view has its targets, SMAA 1x
// in three passes. Every pass is one full-screen triangle, or for a small
// bloom level one dispatch, with a fresh uniform slice and descriptor set;
// on a CPU device the smallest levels share one dispatch.

#include <array>
#include <memory>
#include <vector>

#include "render/gpu/command_recorder.h"
#include "render/gpu/frame_arena.h"
#include "render/gpu/gpu_context.h"
#include "render/gpu/image_upload.h"
#include "render/gpu/sampler.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/post/post_overlay.h"
#include "render/post/post_targets.h"
#include "render/shader/shader_module.h"

namespace hv::render {

struct PostParams {
  float a[4] = {0, 0, 0, 0};
  float b[4] = {0, 0, 0, 0};
};
static_assert(sizeof(PostParams) == 32);

struct PostPipelines {
  GpuContext gpu;
  std::shared_ptr<GraphicsPipeline> bloom_down, bloom_up, composite, smaa_edges, smaa_weights, smaa_blend;
  // The downsample from a source exactly twice the level, and the upsample
  // where a level is exactly twice the smaller one: each texel read once
  // instead of filtered four at a time.
  std::shared_ptr<GraphicsPipeline> bloom_down_doubles, bloom_up_doubles;
  // The first downsample, from the HDR image: its taps are made finite and
  // weighed by brightness. The others above read the pyramid's own levels.
  std::shared_ptr<GraphicsPipeline> bloom_first_down, bloom_first_down_doubles;
  // The composite into SMAA's colour image through its plain bytes, where
  // the output format is 8-bit sRGB: it writes the display-space value
  // itself rather than its linear value for the target to encode again.
  std::shared_ptr<GraphicsPipeline> composite_bytes;
  // The same levels computed rather than drawn, each pixel as the filtered
  // reads give it: the down and first down, and the up. A level of fewer
  // pixels than `computed_below` is computed. A CPU device rasterizes a draw
  // in 64 x 64 tiles, one thread to a tile, so the small levels' draws keep
  // most of its threads waiting, while a dispatch spreads its groups of 8 x 8
  // over all of them; on other devices every level is drawn.
  std::shared_ptr<ComputePipeline> bloom_down_computed, bloom_first_down_computed, bloom_up_computed;
  uint32_t computed_below = 0;
  // The smallest levels down and up in one dispatch of one group, making 2
  // to 5 levels down (index 0 to 3): the last levels of the pyramid, from
  // the second on, whose pixels down and up together are fewer than
  // `tail_below`. A CPU device spends a fixed time on each dispatch, more
  // than such levels take. On other devices there is no tail.
  std::array<std::shared_ptr<ComputePipeline>, 4> bloom_tail;
  uint32_t tail_below = 0;
  std::shared_ptr<Image> area_table, search_table;
  std::shared_ptr<Sampler> sampler;
  VkFormat output_format = VK_FORMAT_UNDEFINED;
};

RenderResult<PostPipelines> create_post_pipelines(const GpuContext& gpu, VkFormat output_format,
                                                  PendingUploads& uploads);

// `mask`: the pipeline draws with a depth image of the SMAA mask's format,
// tested (or written) as the test says; `constants`: the fragment stage's
// specialization constants (id, value).
RenderResult<std::shared_ptr<GraphicsPipeline>> post_pipeline(
    const std::shared_ptr<Device>& device, const std::shared_ptr<ShaderModule>& module, VkFormat target_format,
    std::optional<DepthTest> mask = std::nullopt, std::vector<std::pair<uint32_t, uint32_t>> constants = {});

// Where a pass draws. Without a mask it writes every pixel of its target.
// With one it draws where the mask holds `depth` or more (its triangle lies
// at that depth), over the target cleared to zero or, with `keep_target`,
// over what the target held; with `write_mask` it marks the mask instead
// (cleared to 0 first) from each pixel's fragment depth.
struct PostMaskUse {
  TrackedImage* mask = nullptr;
  float depth = 0;
  bool write_mask = false;
  bool keep_target = false;
  // Drawn through this other view of the target, of this format.
  VkImageView view = VK_NULL_HANDLE;
  VkFormat view_format = VK_FORMAT_UNDEFINED;
  // Only this part of the target, the sources filling it, and the rest
  // cleared to black (no mask then) unless the overlay keeps it; the pass's
  // rendering still spans the whole target, for the overlay.
  std::optional<VkRect2D> area;
};

RenderStatus run_post_pass(const std::shared_ptr<DescriptorAllocator>& descriptors, const Sampler& sampler,
                           CommandRecorder& recorder, SubBufferAllocator& uniforms, const GraphicsPipeline& pipeline,
                           TrackedImage& target, const std::vector<std::shared_ptr<Image>>& sources,
                           const PostParams& params, const PostMaskUse& mask = {},
                           PostOverlay* overlay = nullptr);

// One computed level: `target` written whole from the sources as the draw
// of the same pass would read them (bindings 1, then 3 on).
RenderStatus run_post_dispatch(const std::shared_ptr<DescriptorAllocator>& descriptors, const Sampler& sampler,
                               CommandRecorder& recorder, SubBufferAllocator& uniforms,
                               const ComputePipeline& pipeline, TrackedImage& target,
                               const std::vector<std::shared_ptr<Image>>& sources, const PostParams& params);

// Records the chain outside any rendering instance; the number of passes
// recorded. Bloom strength 0, negative or not a number switches bloom off.
// An overlay is drawn in the last pass, the one that writes the output.
// Targets smaller than the output hold the part of the picture at `origin`:
// the last pass writes that part of the output and clears the rest.
RenderResult<uint32_t> record_post(const PostPipelines& post, CommandRecorder& recorder, SubBufferAllocator& uniforms,
                                   const PostTargets& targets, TrackedImage& output, float exposure,
                                   float bloom_strength, PostOverlay* overlay = nullptr, VkOffset2D origin = {0, 0});

}  // namespace hv::render
