#include "render/post/post_chain.h"

#include <cmath>
#include <cstring>
#include <string>

#include "render/draw/draw_checked.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/post/post_shaders.h"
#include "render/post/smaa_tables.h"

namespace hv::render {

namespace {

constexpr VkFormat kBloomFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// The SMAA mask's marks, as the edge shader writes them.
constexpr float kSmaaEdgeMark = 1.0f, kSmaaNeighbourMark = 0.5f;
// The bloom passes' constant that, at 1, reads whole texels where one side is twice the other.
constexpr uint32_t kEvenSizesConstant = 0;
// The downsample's constant that, at 1, makes it the first level's.
constexpr uint32_t kFirstLevelConstant = 1;
// The composite's constant that, at 1, has it write display-space values.
constexpr uint32_t kWritesBytesConstant = 0;
// On a CPU device, levels of fewer pixels than eight of its 64 x 64 tiles
// are computed: measured, a level the size of six tiles costs two thirds
// as much computed as drawn, one of fifteen tiles a quarter more.
constexpr uint32_t kCpuComputedBelow = 8 * 64 * 64;
// The binding a computed level is written through.
constexpr uint32_t kLevelOutBinding = 4;
// On a CPU device, the last levels made by one group while their pixels,
// down and up, are fewer than this: measured, at 640 x 360 and 1280 x 720
// the levels from 80 x 45 on (9,280 pixels) take 0.4 ms less so than in
// their five dispatches, and with 160 x 90 too, 0.3 ms more.
constexpr uint32_t kCpuTailBelow = 12000;
// The bloom tail's bindings of the levels it writes, down and up, and its
// constant: how many it makes down.
constexpr uint32_t kTailDownBinding = 4, kTailUpBinding = 9;
constexpr uint32_t kTailMost = 5;
constexpr uint32_t kTailDownsConstant = 0;

bool even(VkExtent2D e) { return e.width % 2 == 0 && e.height % 2 == 0; }

RenderError post_resource_error(RenderError error) {
  error.kind = RenderErrorKind::Resource;
  return error;
}

// A pass's set 0: its parameters in a fresh uniform slice (none without
// them), the sampler, the sources (binding 1, then 3 on), each made ready
// to be read, and `more`.
RenderResult<VkDescriptorSet> pass_set(const std::shared_ptr<DescriptorAllocator>& descriptors, const Sampler& sampler,
                                       CommandRecorder& recorder, SubBufferAllocator& uniforms,
                                       const PipelineLayout& layout, const std::vector<std::shared_ptr<Image>>& sources,
                                       const PostParams* params, std::vector<DescriptorWrite> more = {}) {
  auto set = allocate_descriptor_set(descriptors, layout.set_layouts.at(0));
  if (!set) return std::unexpected(post_resource_error(set.error()));
  std::vector<DescriptorWrite> writes{{2, VK_DESCRIPTOR_TYPE_SAMPLER, VK_NULL_HANDLE, sampler.handle}};
  if (params) {
    auto slice = uniforms.allocate(sizeof(PostParams), 16);
    if (!slice) return std::unexpected(post_resource_error(slice.error()));
    std::memcpy(slice->mapped, params, sizeof *params);
    writes.push_back({0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_NULL_HANDLE, VK_NULL_HANDLE, slice->buffer->handle,
                      slice->offset, sizeof(PostParams)});
    recorder.keep(slice->buffer);
  }
  for (size_t i = 0; i < sources.size(); ++i) {
    const uint32_t binding = i == 0 ? 1 : uint32_t(2 + i);
    writes.push_back({binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, sources[i]->image.view});
    recorder.transition(sources[i]->image, ImageUse::Sampled);
    recorder.keep(sources[i]);
  }
  writes.insert(writes.end(), more.begin(), more.end());
  write_descriptor_set(*layout.device, (*set)->handle, writes);
  recorder.keep(*set);
  return (*set)->handle;
}

}  // namespace

RenderResult<std::shared_ptr<GraphicsPipeline>> post_pipeline(
    const std::shared_ptr<Device>& device, const std::shared_ptr<ShaderModule>& module, VkFormat target_format,
    std::optional<DepthTest> mask, std::vector<std::pair<uint32_t, uint32_t>> constants) {
  auto layout = pipeline_layout_from_reflection(device, module);
  if (!layout) return std::unexpected(layout.error());
  PipelineInputs in;
  in.formats.colors = {target_format};
  in.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  in.fragment_constants = std::move(constants);
  if (mask) {
    in.formats.depth = kSmaaMaskFormat;
    in.depth.test = mask;
  }
  return build_graphics_pipeline(device, module, *layout, in);
}

RenderResult<PostPipelines> create_post_pipelines(const GpuContext& gpu, VkFormat output_format,
                                                  PendingUploads& uploads) {
  auto compiled = compile_glsl_set(gpu.device, post_shader_texts());
  if (!compiled) return std::unexpected(shader_render_error(compiled.error()));
  const std::vector<std::shared_ptr<ShaderModule>>& modules = *compiled;
  PostPipelines post;
  post.gpu = gpu;
  post.output_format = output_format;
  auto sampler = create_linear_clamp_sampler(gpu.device);
  if (!sampler) return std::unexpected(sampler.error());
  post.sampler = *sampler;
  const std::array<VkFormat, 6> formats{kBloomFormat,          kBloomFormat,           output_format,
                                        VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, output_format};
  std::array<std::shared_ptr<GraphicsPipeline>*, 6> slots{&post.bloom_down, &post.bloom_up,     &post.composite,
                                                          &post.smaa_edges, &post.smaa_weights, &post.smaa_blend};
  // The edge pass marks its pixels in the mask; the weights and blend
  // passes draw only where it says (see record_post).
  const std::array<std::optional<DepthTest>, 6> masks{std::nullopt,
                                                      std::nullopt,
                                                      std::nullopt,
                                                      DepthTest{true, VK_COMPARE_OP_ALWAYS},
                                                      DepthTest{false, VK_COMPARE_OP_LESS_OR_EQUAL},
                                                      DepthTest{false, VK_COMPARE_OP_LESS_OR_EQUAL}};
  PipelineSteps pipelines;
  for (size_t i = 0; i < slots.size(); ++i)
    pipelines.pipeline(slots[i], [&, i] { return post_pipeline(gpu.device, modules[i], formats[i], masks[i]); });
  pipelines.pipeline(&post.bloom_down_doubles, [&] {
    return post_pipeline(gpu.device, modules[0], kBloomFormat, std::nullopt, {{kEvenSizesConstant, 1}});
  });
  pipelines.pipeline(&post.bloom_first_down, [&] {
    return post_pipeline(gpu.device, modules[0], kBloomFormat, std::nullopt, {{kFirstLevelConstant, 1}});
  });
  pipelines.pipeline(&post.bloom_first_down_doubles, [&] {
    return post_pipeline(gpu.device, modules[0], kBloomFormat, std::nullopt,
                         {{kEvenSizesConstant, 1}, {kFirstLevelConstant, 1}});
  });
  if (const VkFormat bytes = plain_bytes_format(output_format); bytes != VK_FORMAT_UNDEFINED) {
    pipelines.pipeline(&post.composite_bytes, [&, bytes] {
      return post_pipeline(gpu.device, modules[2], bytes, std::nullopt, {{kWritesBytesConstant, 1}});
    });
  }
  pipelines.pipeline(&post.bloom_up_doubles, [&] {
    return post_pipeline(gpu.device, modules[1], kBloomFormat, std::nullopt, {{kEvenSizesConstant, 1}});
  });
  pipelines.compute(&post.bloom_down_computed, [&] { return build_compute_pipeline(gpu.device, modules[0], "cs_main"); });
  pipelines.compute(&post.bloom_first_down_computed, [&] {
    return build_compute_pipeline(gpu.device, modules[0], "cs_main", {{kFirstLevelConstant, 1}});
  });
  pipelines.compute(&post.bloom_up_computed, [&] { return build_compute_pipeline(gpu.device, modules[1], "cs_main"); });
  post.computed_below = gpu.summary.kind == GpuKind::Cpu ? kCpuComputedBelow : 0;
  if (gpu.summary.kind == GpuKind::Cpu) {
    post.tail_below = kCpuTailBelow;
    for (uint32_t downs = 2; downs <= kTailMost; ++downs)
      pipelines.compute(&post.bloom_tail[downs - 2], [&, downs] {
        return build_compute_pipeline(gpu.device, modules[6], "cs_main", {{kTailDownsConstant, downs}});
      });
  }
  if (auto made = pipelines.run(); !made) return std::unexpected(made.error());
  // Uploads of a failed creation never reach the caller's list.
  PendingUploads tables;
  const std::vector<uint8_t>& area_bytes = smaa_area_table();
  const std::vector<uint8_t>& search_bytes = smaa_search_table();
  const PackedLevel area_level{kSmaaAreaWidth, kSmaaAreaHeight, 0};
  const PackedLevel search_level{kSmaaSearchWidth, kSmaaSearchHeight, 0};
  auto area = create_staged_image(gpu.memory, VK_FORMAT_R8G8_UNORM, area_bytes, std::span(&area_level, 1), tables);
  if (!area) return std::unexpected(area.error());
  auto search =
      create_staged_image(gpu.memory, VK_FORMAT_R8_UNORM, search_bytes, std::span(&search_level, 1), tables);
  if (!search) return std::unexpected(search.error());
  post.area_table = *area;
  post.search_table = *search;
  uploads.insert(uploads.end(), tables.begin(), tables.end());
  return post;
}

RenderStatus run_post_pass(const std::shared_ptr<DescriptorAllocator>& descriptors, const Sampler& sampler,
                           CommandRecorder& recorder, SubBufferAllocator& uniforms, const GraphicsPipeline& pipeline,
                           TrackedImage& target, const std::vector<std::shared_ptr<Image>>& sources,
                           const PostParams& params, const PostMaskUse& mask, PostOverlay* overlay) {
  auto set = pass_set(descriptors, sampler, recorder, uniforms, *pipeline.layout, sources, &params);
  if (!set) return std::unexpected(set.error());

  RenderingSetup setup;
  ColorAttachment color{&target, std::nullopt, true};
  color.view = mask.view;
  color.view_format = mask.view_format;
  float depth = 0;
  if (mask.mask) {
    if (mask.write_mask) {
      setup.depth = DepthAttachment{mask.mask, 0.0f, true};
    } else {
      setup.depth = DepthAttachment{mask.mask, std::nullopt, true};
      depth = mask.depth;
      color.discard = false;
      if (!mask.keep_target) color.clear = VkClearColorValue{};
    }
  }
  setup.colors.push_back(color);
  setup.extent = target.extent;
  recorder.begin_rendering(setup);
  const VkRect2D area = mask.area.value_or(VkRect2D{{0, 0}, target.extent});
  if (mask.area && !(overlay && overlay->outside_kept)) {
    const std::span<const VkRect2D> covered = overlay ? std::span(overlay->opaque) : std::span<const VkRect2D>{};
    recorder.clear_outside(area, target.extent, covered);
  }
  recorder.set_viewport(VkViewport{float(area.offset.x), float(area.offset.y), float(area.extent.width),
                                   float(area.extent.height), depth, depth});
  recorder.bind_pipeline(pipeline);
  recorder.bind_descriptor_set(*pipeline.layout, 0, *set);
  auto drawn = draw_checked(recorder, pipeline, 3, 1, 0);
  if (!drawn) {
    recorder.end_rendering();
    return std::unexpected(draw_render_error(drawn.error()));
  }
  if (overlay) {
    overlay->drawn = true;
    auto over = overlay->draw(recorder, mask.mask ? mask.mask->format : VK_FORMAT_UNDEFINED);
    recorder.end_rendering();
    return over;
  }
  recorder.end_rendering();
  return {};
}

RenderStatus run_post_dispatch(const std::shared_ptr<DescriptorAllocator>& descriptors, const Sampler& sampler,
                               CommandRecorder& recorder, SubBufferAllocator& uniforms,
                               const ComputePipeline& pipeline, TrackedImage& target,
                               const std::vector<std::shared_ptr<Image>>& sources, const PostParams& params) {
  auto set = pass_set(descriptors, sampler, recorder, uniforms, *pipeline.layout, sources, &params,
                      {{kLevelOutBinding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, target.view}});
  if (!set) return std::unexpected(set.error());
  // Every pixel is written.
  recorder.transition(target, ImageUse::Storage, true);
  recorder.dispatch(pipeline, *set, (target.extent.width + 7) / 8, (target.extent.height + 7) / 8);
  return {};
}

namespace {

// The first level the tail makes: the earliest from the second on whose
// levels down and up have fewer pixels than `tail_below`, at least two
// levels down and at most five; the count of levels where none has.
int bloom_tail_start(const PostTargets& targets, uint32_t tail_below) {
  const auto levels = static_cast<int>(targets.bloom_down.size());
  const auto pixels = [](const PostLevel& l) { return l.width * l.height; };
  int start = levels;
  uint32_t sum = pixels(targets.bloom_down.back());
  for (int s = levels - 2; s >= 1 && levels - s <= int(kTailMost); --s) {
    sum += pixels(targets.bloom_down[size_t(s)]) + pixels(targets.bloom_up[size_t(s)]);
    if (sum >= tail_below) break;
    start = s;
  }
  return start;
}

RenderStatus run_bloom_tail(const PostPipelines& post, CommandRecorder& recorder, SubBufferAllocator& uniforms,
                            const PostTargets& targets, int start) {
  const auto downs = uint32_t(targets.bloom_down.size()) - uint32_t(start);
  const ComputePipeline& pipeline = *post.bloom_tail[downs - 2];
  // Bindings the constant leaves unused still hold one of the levels.
  std::vector<DescriptorWrite> writes;
  std::vector<TrackedImage*> written;
  for (uint32_t i = 0; i < kTailMost; ++i) {
    const std::shared_ptr<Image>& down = targets.bloom_down[size_t(start) + std::min(i, downs - 1)].image;
    const std::shared_ptr<Image>& up = targets.bloom_up[size_t(start) + std::min(i, downs - 2)].image;
    writes.push_back({kTailDownBinding + i, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, down->image.view});
    if (i + 1 < kTailMost) writes.push_back({kTailUpBinding + i, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, up->image.view});
    if (i < downs) written.push_back(&down->image);
    if (i + 1 < downs) written.push_back(&up->image);
    recorder.keep(down);
    recorder.keep(up);
  }
  auto set = pass_set(post.gpu.descriptors, *post.sampler, recorder, uniforms, *pipeline.layout,
                      {targets.bloom_down[size_t(start) - 1].image}, nullptr, writes);
  if (!set) return std::unexpected(set.error());
  // Every pixel of each is written.
  recorder.transition_together(written, ImageUse::Storage, true);
  recorder.dispatch(pipeline, *set, 1, 1);
  return {};
}

}  // namespace

RenderResult<uint32_t> record_post(const PostPipelines& post, CommandRecorder& recorder, SubBufferAllocator& uniforms,
                                   const PostTargets& targets, TrackedImage& output, float exposure,
                                   float bloom_strength, PostOverlay* overlay, VkOffset2D origin) {
  uint32_t passes = 0;
  const auto pass = [&](const GraphicsPipeline& pipeline, TrackedImage& target,
                        const std::vector<std::shared_ptr<Image>>& sources, const PostParams& params,
                        const PostMaskUse& mask = {}, PostOverlay* over = nullptr) -> RenderStatus {
    if (auto done = run_post_pass(post.gpu.descriptors, *post.sampler, recorder, uniforms, pipeline, target, sources,
                                  params, mask, over);
        !done)
      return done;
    ++passes;
    return {};
  };
  // A bloom level, drawn or computed by its size.
  const auto level_pass = [&](const GraphicsPipeline& drawn, const ComputePipeline& computed, TrackedImage& target,
                              const std::vector<std::shared_ptr<Image>>& sources,
                              const PostParams& params) -> RenderStatus {
    if (target.extent.width * target.extent.height >= post.computed_below) return pass(drawn, target, sources, params);
    auto done = run_post_dispatch(post.gpu.descriptors, *post.sampler, recorder, uniforms, computed, target, sources,
                                  params);
    if (done) ++passes;
    return done;
  };
  const auto levels = static_cast<int>(targets.bloom_down.size());
  // Not a number compares false, so it switches bloom off too.
  const bool bloom = bloom_strength > 0 && levels >= 1;
  std::shared_ptr<Image> glow = targets.hdr;
  float bloom_weight = 0;
  if (bloom) {
    // Levels from `tail` on are made by the one dispatch of the tail.
    const bool tailed = post.tail_below > 0 && levels >= 3 && post.bloom_tail[0];
    const int tail = tailed ? bloom_tail_start(targets, post.tail_below) : levels;
    for (int i = 0; i < tail; ++i) {
      const PostLevel& level = targets.bloom_down[size_t(i)];
      // The first pass reads the HDR image, whose size is the output's.
      const std::shared_ptr<Image>& source = i == 0 ? targets.hdr : targets.bloom_down[size_t(i) - 1].image;
      const VkExtent2D from = source->image.extent;
      PostParams params;
      params.a[0] = 1.0f / float(from.width);
      params.a[1] = 1.0f / float(from.height);
      params.a[2] = i == 0 ? 1.0f : 0.0f;
      // A source of even sides is exactly twice the level.
      const GraphicsPipeline& down = i == 0 ? (even(from) ? *post.bloom_first_down_doubles : *post.bloom_first_down)
                                            : (even(from) ? *post.bloom_down_doubles : *post.bloom_down);
      const ComputePipeline& computed = i == 0 ? *post.bloom_first_down_computed : *post.bloom_down_computed;
      if (auto done = level_pass(down, computed, level.image->image, {source}, params); !done)
        return std::unexpected(done.error());
    }
    if (tail < levels) {
      if (auto done = run_bloom_tail(post, recorder, uniforms, targets, tail); !done)
        return std::unexpected(done.error());
      ++passes;
    }
    for (int k = std::min(levels - 2, tail - 1); k >= 0; --k) {
      const std::shared_ptr<Image>& smaller =
          k == levels - 2 ? targets.bloom_down[size_t(k) + 1].image : targets.bloom_up[size_t(k) + 1].image;
      PostParams params;
      params.a[0] = 1.0f / float(smaller->image.extent.width);
      params.a[1] = 1.0f / float(smaller->image.extent.height);
      params.b[1] = 1.0f;
      // A level of even sides is exactly twice the smaller one.
      TrackedImage& level = targets.bloom_up[size_t(k)].image->image;
      const GraphicsPipeline& up = even(level.extent) ? *post.bloom_up_doubles : *post.bloom_up;
      if (auto done = level_pass(up, *post.bloom_up_computed, level, {smaller, targets.bloom_down[size_t(k)].image},
                                 params);
          !done)
        return std::unexpected(done.error());
    }
    recorder.end_pass(kPassBloom);
    glow = levels >= 2 ? targets.bloom_up[0].image : targets.bloom_down[0].image;
    // The upsample chain adds all the levels together.
    bloom_weight = bloom_strength / float(levels);
  }
  const bool smaa = targets.smaa_color && targets.smaa_edges && targets.smaa_weights && targets.smaa_mask;
  // The part of the output the targets hold, when it is not all of it.
  const VkExtent2D view = targets.hdr->image.extent;
  std::optional<VkRect2D> part;
  if (origin.x != 0 || origin.y != 0 || view.width != output.extent.width || view.height != output.extent.height)
    part = VkRect2D{origin, view};
  PostParams composite;
  composite.a[3] = bloom_weight;
  composite.b[0] = exposure;
  composite.b[1] = float(origin.x);
  composite.b[2] = float(origin.y);
  TrackedImage& composite_target = smaa ? targets.smaa_color->image : output;
  // SMAA's colour image is written as its plain bytes where it has them and
  // read as sRGB after.
  const bool bytes = smaa && post.composite_bytes && targets.smaa_color->bytes_view;
  PostMaskUse through;
  if (bytes) {
    through.view = targets.smaa_color->bytes_view;
    through.view_format = plain_bytes_format(targets.smaa_color->image.format);
  }
  if (!smaa && part) {
    through.area = part;
    composite.a[0] = float(origin.x);
    composite.a[1] = float(origin.y);
  }
  if (auto done = pass(bytes ? *post.composite_bytes : *post.composite, composite_target, {targets.hdr, glow},
                       composite, through, smaa ? nullptr : overlay);
      !done)
    return std::unexpected(done.error());
  recorder.end_pass(kPassComposite);
  if (smaa) {
    PostParams screen;
    screen.a[0] = 1.0f / float(view.width);
    screen.a[1] = 1.0f / float(view.height);
    screen.a[2] = float(view.width);
    screen.a[3] = float(view.height);
    // The weights of a pixel without an edge are zero, and a pixel whose
    // weights and whose right and lower neighbours' are zero is blended into
    // itself: the edge pass marks the pixels where either may not hold, and
    // only those are drawn by the two passes after it. Where the output
    // cannot take a copy of the composite, the blend draws every pixel.
    TrackedImage& mask = targets.smaa_mask->image;
    recorder.keep(targets.smaa_mask);
    const bool copy = (output.usage & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
    if (auto done = pass(*post.smaa_edges, targets.smaa_edges->image, {targets.smaa_color}, screen,
                         PostMaskUse{&mask, 0, true, false});
        !done)
      return std::unexpected(done.error());
    recorder.end_pass(kPassSmaaEdges);
    if (auto done = pass(*post.smaa_weights, targets.smaa_weights->image,
                         {targets.smaa_edges, post.area_table, post.search_table}, screen,
                         PostMaskUse{&mask, kSmaaEdgeMark, false, false});
        !done)
      return std::unexpected(done.error());
    recorder.end_pass(kPassSmaaWeights);
    PostMaskUse blended{&mask, copy ? kSmaaNeighbourMark : 0.0f, false, true};
    if (part) {
      // The output's own mask holds the view's where the view lies.
      if (!targets.output_mask || targets.output_mask->image.extent.width != output.extent.width ||
          targets.output_mask->image.extent.height != output.extent.height)
        return std::unexpected(RenderError{RenderErrorKind::Resource, "no SMAA mask of the output's size"});
      recorder.keep(targets.output_mask);
      recorder.copy_image(mask, targets.output_mask->image, origin);
      blended.mask = &targets.output_mask->image;
      blended.area = part;
    }
    if (copy) recorder.copy_image(targets.smaa_color->image, output, origin);
    if (auto done = pass(*post.smaa_blend, output, {targets.smaa_color, targets.smaa_weights}, screen, blended,
                         overlay);
        !done)
      return std::unexpected(done.error());
    recorder.end_pass(kPassSmaaBlend);
  }
  return passes;
}

}  // namespace hv::render
