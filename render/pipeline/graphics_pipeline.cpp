/*
 * Turns reflected shader modules and pipeline settings into Vulkan pipeline layouts, graphics
 * pipelines and compute pipelines, and runs batches of such builds in parallel. A graphics build
 * takes its stages from the module, derives a layout by merging the stages' descriptors unless the
 * caller supplies one, checks the settings against the device's features, and then fills the
 * create info. A compute build derives its layout from its single entry point. PipelineSteps
 * collects deferred builds; its run makes them on the thread pool and then stores the results in
 * the callers' slots in the order they were added, up to the first error.
 */
#include "render/pipeline/graphics_pipeline.h"

#include <algorithm>
#include <map>

#include "platform/threads/pool.h"
#include "render/gpu/vk_text.h"

namespace hv::render {

namespace {

constexpr const char* kIntersectionFailed = "Could not produce an intersection of the shader descriptor requirements";

// For settings turned down before Vulkan sees them. Both refusals have the Resource kind, so only
// the text prefix tells them apart.
RenderError refused_by_checks(const std::string& text) {
  return RenderError{RenderErrorKind::Resource, "a validation error occurred: " + text};
}

RenderError refused_by_vulkan(VkResult result) {
  return RenderError{RenderErrorKind::Resource, "a non-validation error occurred: " + vk_result_text(result)};
}

// The size of one vertex attribute, used to work out how far into a vertex the attributes reach. A
// format not listed counts as 16 bytes, which is right for R32G32B32A32_SFLOAT; a vertex format of
// another size needs its own case.
uint32_t format_bytes(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8_UNORM:
    case VK_FORMAT_R8_UINT: return 1;
    case VK_FORMAT_R8G8_UNORM:
    case VK_FORMAT_R16_SFLOAT: return 2;
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SNORM:
    case VK_FORMAT_R8G8B8A8_UINT:
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32_SINT:
    case VK_FORMAT_R16G16_SFLOAT:
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32: return 4;
    case VK_FORMAT_R32G32_SFLOAT:
    case VK_FORMAT_R32G32_UINT:
    case VK_FORMAT_R16G16B16A16_SFLOAT:
    case VK_FORMAT_R16G16B16A16_UNORM: return 8;
    case VK_FORMAT_R32G32B32_SFLOAT:
    case VK_FORMAT_R32G32B32_UINT: return 12;
    default: return 16;
  }
}

// The wrapper's checks of settings that need a device feature the renderer
// does not enable, or one the device may lack.
std::optional<std::string> unsupported_setting(const Device& device, const PipelineInputs& in) {
  // The first setting that fails a test supplies the message, so with several unsupported settings
  // only one is reported.
  if (in.raster.depth_clamp) return "depth clamp needs the depthClamp feature, which the device is not made with";
  // This is the one test that asks the device which features it has; the other settings are
  // refused whatever the GPU offers.
  if (in.raster.polygon != VK_POLYGON_MODE_FILL && !device.features.fill_mode_non_solid)
    return "polygon modes other than fill need the fillModeNonSolid feature";
  if (in.raster.line_rasterization_mode != 0 || in.raster.line_stipple)
    return "line rasterization modes and stipples need VK_EXT_line_rasterization, which the device is not made with";
  if (in.raster.line_width != 1.0f) return "wide lines need the wideLines feature, which the device is not made with";
  if (in.multisample.sample_shading) return "sample shading needs the sampleRateShading feature";
  if (in.multisample.alpha_to_one) return "alpha-to-one needs the alphaToOne feature";
  // Bounds are refused only when there is a depth attachment for them to act on.
  if (in.formats.depth != VK_FORMAT_UNDEFINED && in.depth.bounds)
    return "depth bounds need the depthBounds feature, which the device is not made with";
  if (in.formats.view_mask != 0) return "multiview needs the multiview feature, which the device is not made with";
  return std::nullopt;
}

// Specialization constants as Vulkan takes them: 32-bit values by id.
class SpecializationConstants {
 public:
  explicit SpecializationConstants(const std::vector<std::pair<uint32_t, uint32_t>>& constants) {
    for (const auto& [id, value] : constants) {
      // The offset is taken before the value is appended, so it is where that value will land: the
      // first constant gets offset 0, the second 4, the third 8.
      entries_.push_back({id, uint32_t(values_.size() * sizeof(uint32_t)), sizeof(uint32_t)});
      values_.push_back(value);
    }
    // Filled in after the loop because push_back can move the vectors' storage, which would leave
    // earlier pointers dangling.
    info_ = {uint32_t(entries_.size()), entries_.data(), values_.size() * sizeof(uint32_t), values_.data()};
  }
  // info_ points into this object's own vectors, so a copy would refer to the storage of the
  // object it was copied from.
  SpecializationConstants(const SpecializationConstants&) = delete;
  SpecializationConstants& operator=(const SpecializationConstants&) = delete;
  // None where there are no constants.
  const VkSpecializationInfo* info() const { return entries_.empty() ? nullptr : &info_; }

 private:
  std::vector<VkSpecializationMapEntry> entries_;
  std::vector<uint32_t> values_;
  VkSpecializationInfo info_{};
};

}  // namespace

// Vertex comes first and is required, both by name and by stage. The entry pointers come from the
// module, which is why each description carries the module along with its entry.
RenderResult<std::vector<ShaderStageDesc>> shader_stages(const std::shared_ptr<ShaderModule>& module) {
  const ShaderEntryPoint* vertex = module->find("vs_main");
  if (!vertex || vertex->stage != ShaderStage::Vertex)
    return render_fail(RenderErrorKind::Shader, "missing entry point vs_main");
  std::vector<ShaderStageDesc> stages{ShaderStageDesc{module, vertex, 0}};
  // The fragment stage is optional: a module without a fragment fs_main gives a vertex-only
  // pipeline, as a depth-only pass needs.
  if (const ShaderEntryPoint* fragment = module->find("fs_main"); fragment && fragment->stage == ShaderStage::Fragment)
    stages.push_back(ShaderStageDesc{module, fragment, 0});
  return stages;
}

RenderResult<std::shared_ptr<PipelineLayout>> pipeline_layout_from_reflection(
    const std::shared_ptr<Device>& device, const std::shared_ptr<ShaderModule>& module) {
  auto stages = shader_stages(module);
  if (!stages) return std::unexpected(stages.error());
  std::vector<const ShaderEntryPoint*> entries;
  for (const ShaderStageDesc& stage : *stages) entries.push_back(stage.entry);
  return pipeline_layout_of(device, entries);
}

// Merges what the given entry points declare into one layout that serves them all. The nested map
// is keyed by set and then by binding number, so repeated declarations meet in one entry and the
// bindings come out in ascending order.
RenderResult<std::shared_ptr<PipelineLayout>> pipeline_layout_of(const std::shared_ptr<Device>& device,
                                                                 std::span<const ShaderEntryPoint* const> entries) {
  std::map<uint32_t, std::map<uint32_t, DescriptorBinding>> sets;
  std::vector<PushRange> push;
  for (const ShaderEntryPoint* entry : entries) {
    for (const DescriptorUse& use : entry->descriptors) {
      // The first stage to name a binding adds it whole; a later stage that names it again only
      // reaches the merge below.
      auto [it, added] = sets[use.set].try_emplace(use.binding.binding, use.binding);
      if (added) continue;
      DescriptorBinding& merged = it->second;
      // One binding can have only one type and count in a set layout, so stages that disagree
      // cannot share a layout. A uniform buffer in one stage and a sampled image in the other at
      // set 0, binding 1 fails here.
      if (merged.type != use.binding.type || merged.count != use.binding.count)
        return render_fail(RenderErrorKind::Shader, kIntersectionFailed);
      // Visibility is the union of the stages: a binding used by the vertex and the fragment entry
      // ends with both bits set.
      merged.stages |= use.binding.stages;
    }
    if (entry->push_constants) push.push_back(*entry->push_constants);
  }

  auto layout = std::make_shared<PipelineLayout>();
  layout->device = device;
  layout->push_ranges = push;
  // Set layouts are passed to Vulkan by position, so the count is the highest set number plus one.
  // Shaders that use sets 0 and 2 get three layouts, and set 1 gets one without bindings. With no
  // descriptors the count is 0.
  const uint32_t set_count = sets.empty() ? 0 : sets.rbegin()->first + 1;
  layout->sets.resize(set_count);
  for (uint32_t set = 0; set < set_count; ++set) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (auto found = sets.find(set); found != sets.end()) {
      for (const auto& [number, b] : found->second) {
        // The layout object keeps its own record of the bindings beside the Vulkan handle, indexed
        // by set number in the same way as set_layouts.
        layout->sets[set].push_back(b);
        bindings.push_back(VkDescriptorSetLayoutBinding{number, b.type, b.count, b.stages, nullptr});
      }
    }
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout made = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorSetLayout(device->handle, &info, nullptr, &made); r != VK_SUCCESS)
      return std::unexpected(refused_by_vulkan(r));
    layout->set_layouts.push_back(made);
  }
  std::vector<VkPushConstantRange> ranges;
  for (const PushRange& p : push) ranges.push_back(VkPushConstantRange{p.stages, p.offset, p.size});
  // A layout the device cannot express is the shader's fault.
  for (const PushRange& p : push) {
    // The end of the range is compared, not just its size: 80 bytes at offset 64 end at 144 and
    // are refused under a limit of 128, while 64 bytes at offset 64 just fit.
    if (p.offset + p.size > device->limits.maxPushConstantsSize)
      return render_fail(RenderErrorKind::Shader, "push constants of " + std::to_string(p.size) +
                                                      " bytes exceed the device's " +
                                                      std::to_string(device->limits.maxPushConstantsSize));
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<uint32_t>(layout->set_layouts.size());
  info.pSetLayouts = layout->set_layouts.data();
  info.pushConstantRangeCount = static_cast<uint32_t>(ranges.size());
  info.pPushConstantRanges = ranges.data();
  if (VkResult r = vkCreatePipelineLayout(device->handle, &info, nullptr, &layout->handle); r != VK_SUCCESS) {
    layout->handle = VK_NULL_HANDLE;
    return std::unexpected(refused_by_vulkan(r));
  }
  return layout;
}

// Fills one create info from the inputs. The Vulkan structures hold pointers to locals, to the
// shader entries and to the inputs' own arrays, so all of these must stay in place until
// vkCreateGraphicsPipelines returns.
RenderResult<std::shared_ptr<GraphicsPipeline>> build_pipeline_from_stages(
    const std::shared_ptr<Device>& device, const std::vector<ShaderStageDesc>& stages,
    std::shared_ptr<PipelineLayout> layout, const PipelineInputs& in) {
  if (auto unsupported = unsupported_setting(*device, in)) return std::unexpected(refused_by_checks(*unsupported));

  // Must outlive the create call, since the fragment stage's info points into it.
  const SpecializationConstants constants(in.fragment_constants);
  std::vector<VkPipelineShaderStageCreateInfo> stage_infos;
  for (const ShaderStageDesc& s : stages) {
    VkPipelineShaderStageCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    info.flags = s.flags;
    info.stage = vk_stage(s.entry->stage);
    info.module = s.entry->module;
    info.pName = s.entry->name.c_str();
    // The constants go to the fragment stage alone; the vertex stage runs with the defaults from
    // its shader.
    if (info.stage == VK_SHADER_STAGE_FRAGMENT_BIT) info.pSpecializationInfo = constants.info();
    stage_infos.push_back(info);
  }

  VkPipelineVertexInputStateCreateInfo vertex{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // Without a vertex input the state stays zeroed, meaning no bindings and no attributes, and the
  // vertex shader has to get its data some other way.
  if (in.vertex_input) {
    vertex.vertexBindingDescriptionCount = static_cast<uint32_t>(in.vertex_input->bindings.size());
    vertex.pVertexBindingDescriptions = in.vertex_input->bindings.data();
    vertex.vertexAttributeDescriptionCount = static_cast<uint32_t>(in.vertex_input->attributes.size());
    vertex.pVertexAttributeDescriptions = in.vertex_input->attributes.data();
  }
  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = in.topology;
  assembly.primitiveRestartEnable = VK_FALSE;

  // The viewport is dynamic state, so these values are ignored when drawing; only the count of one
  // matters. The scissor values count when dynamic_scissor is off, and then the rectangle is large
  // enough to cut nothing. Its extent is the largest signed 32-bit value, because Vulkan requires
  // offset plus extent to fit that type.
  const VkViewport viewport{0, 0, 1, 1, 0, 1};
  const VkRect2D scissor{{0, 0}, {2147483647u, 2147483647u}};
  VkPipelineViewportStateCreateInfo viewports{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewports.viewportCount = 1;
  viewports.pViewports = &viewport;
  viewports.scissorCount = 1;
  viewports.pScissors = &scissor;

  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.depthClampEnable = in.raster.depth_clamp;
  raster.rasterizerDiscardEnable = in.raster.rasterizer_discard;
  raster.polygonMode = in.raster.polygon;
  raster.cullMode = in.raster.cull;
  raster.frontFace = in.raster.front_face;
  // Left out, the bias fields stay zero and depth bias is disabled.
  if (in.raster.depth_bias) {
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasConstantFactor = in.raster.depth_bias->constant;
    raster.depthBiasClamp = in.raster.depth_bias->clamp;
    raster.depthBiasSlopeFactor = in.raster.depth_bias->slope;
  }
  raster.lineWidth = in.raster.line_width;

  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = in.multisample.samples;
  // Points into the inputs' array, which needs one 32-bit word for every 32 samples or part of
  // them.
  multisample.pSampleMask = in.multisample.sample_mask.data();
  multisample.alphaToCoverageEnable = in.multisample.alpha_to_coverage;
  multisample.alphaToOneEnable = in.multisample.alpha_to_one;

  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  // With no depth test given, both testing and writing stay off, since Vulkan writes depth only
  // when the test is enabled.
  if (in.depth.test) {
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = in.depth.test->write;
    depth.depthCompareOp = in.depth.test->compare;
  }
  if (in.depth.stencil) {
    depth.stencilTestEnable = VK_TRUE;
    // The first element is for front faces, the second for back faces.
    depth.front = (*in.depth.stencil)[0];
    depth.back = (*in.depth.stencil)[1];
  }
  depth.maxDepthBounds = 1.0f;

  std::vector<VkPipelineColorBlendAttachmentState> attachments;
  // There must be one state per colour format, in number equal to the rendering info's attachment
  // count. They all get the same blend, so the independentBlend feature is not needed; without a
  // blend the colours overwrite the target.
  for (size_t i = 0; i < in.formats.colors.size(); ++i) {
    VkPipelineColorBlendAttachmentState a{};
    a.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                       VK_COLOR_COMPONENT_A_BIT;
    if (in.blend) {
      a.blendEnable = VK_TRUE;
      a.srcColorBlendFactor = in.blend->src_color;
      a.dstColorBlendFactor = in.blend->dst_color;
      a.colorBlendOp = in.blend->color_op;
      a.srcAlphaBlendFactor = in.blend->src_alpha;
      a.dstAlphaBlendFactor = in.blend->dst_alpha;
      a.alphaBlendOp = in.blend->alpha_op;
    }
    attachments.push_back(a);
  }
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = static_cast<uint32_t>(attachments.size());
  blend.pAttachments = attachments.data();

  // A viewport must be set while recording before any draw with this pipeline, and a scissor too
  // when dynamic_scissor is on.
  std::vector<VkDynamicState> dynamic_states{VK_DYNAMIC_STATE_VIEWPORT};
  if (in.dynamic_scissor) dynamic_states.push_back(VK_DYNAMIC_STATE_SCISSOR);
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = static_cast<uint32_t>(dynamic_states.size());
  dynamic.pDynamicStates = dynamic_states.data();

  // Takes the place of a render pass through the pNext chain, so the formats given here have to
  // match the attachments that rendering begins with.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.viewMask = in.formats.view_mask;
  rendering.colorAttachmentCount = static_cast<uint32_t>(in.formats.colors.size());
  rendering.pColorAttachmentFormats = in.formats.colors.data();
  rendering.depthAttachmentFormat = in.formats.depth;
  rendering.stencilAttachmentFormat = in.formats.stencil;

  // A stencil attachment alone also needs the depth-stencil state; it is left null only when
  // neither format is set.
  const bool has_depth = in.formats.depth != VK_FORMAT_UNDEFINED || in.formats.stencil != VK_FORMAT_UNDEFINED;
  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
  info.stageCount = static_cast<uint32_t>(stage_infos.size());
  info.pStages = stage_infos.data();
  info.pVertexInputState = &vertex;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewports;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = has_depth ? &depth : nullptr;
  info.pColorBlendState = attachments.empty() ? nullptr : &blend;
  info.pDynamicState = &dynamic;
  info.layout = layout->handle;
  info.basePipelineIndex = -1;

  auto pipeline = std::make_shared<GraphicsPipeline>();
  if (VkResult r = vkCreateGraphicsPipelines(device->handle, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->handle);
      r != VK_SUCCESS) {
    // Cleared so that the dropped object does not hold a handle Vulkan never made.
    pipeline->handle = VK_NULL_HANDLE;
    return std::unexpected(refused_by_vulkan(r));
  }
  pipeline->device = device;
  pipeline->layout = std::move(layout);
  pipeline->dynamic_states = dynamic_states;
  pipeline->formats = in.formats;
  pipeline->samples = in.multisample.samples;
  // Collects the distinct set numbers in the order first met. They come from the stages and not
  // from the layout, as a layout supplied by the caller may have sets that these shaders do not
  // use.
  for (const ShaderStageDesc& s : stages) {
    for (const DescriptorUse& use : s.entry->descriptors) {
      if (std::find(pipeline->used_sets.begin(), pipeline->used_sets.end(), use.set) == pipeline->used_sets.end())
        pipeline->used_sets.push_back(use.set);
    }
  }
  if (in.vertex_input) {
    for (const auto& b : in.vertex_input->bindings) {
      // The reach is the furthest byte an attribute of this binding touches within one vertex. A
      // three-float position at offset 0 and a two-float coordinate at offset 12 give max(0 + 12,
      // 12 + 8) = 20, even if the stride is 32. A binding without attributes has a reach of 0.
      VertexBindingUse use{b.binding, b.stride, b.inputRate, 0};
      for (const auto& a : in.vertex_input->attributes) {
        if (a.binding == b.binding) use.reach = std::max(use.reach, a.offset + format_bytes(a.format));
      }
      pipeline->vertex_bindings.push_back(use);
    }
  }
  return pipeline;
}

RenderResult<std::shared_ptr<GraphicsPipeline>> build_graphics_pipeline(const std::shared_ptr<Device>& device,
                                                                       const std::shared_ptr<ShaderModule>& module,
                                                                       std::shared_ptr<PipelineLayout> layout,
                                                                       const PipelineInputs& inputs) {
  // A null layout asks for one made from the module's reflection. Pass one in when several
  // pipelines are to share it.
  if (!layout) {
    auto made = pipeline_layout_from_reflection(device, module);
    if (!made) return std::unexpected(made.error());
    layout = std::move(*made);
  }
  auto stages = shader_stages(module);
  if (!stages) return std::unexpected(stages.error());
  return build_pipeline_from_stages(device, *stages, std::move(layout), inputs);
}

RenderResult<std::shared_ptr<ComputePipeline>> build_compute_pipeline(
    const std::shared_ptr<Device>& device, const std::shared_ptr<ShaderModule>& module, std::string_view entry_name,
    const std::vector<std::pair<uint32_t, uint32_t>>& constants) {
  const ShaderEntryPoint* entry = module->find(entry_name);
  // An entry of the right name but another stage counts as missing.
  if (!entry || entry->stage != ShaderStage::Compute)
    return render_fail(RenderErrorKind::Shader, "missing entry point " + std::string(entry_name));
  // The merge takes a span of entries, so the single pointer is viewed as a span of length one.
  // With one entry there is no second stage to disagree with.
  auto layout = pipeline_layout_of(device, std::span(&entry, 1));
  if (!layout) return std::unexpected(layout.error());
  const SpecializationConstants specialized(constants);
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  info.stage = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = entry->module;
  info.stage.pName = entry->name.c_str();
  info.stage.pSpecializationInfo = specialized.info();
  info.layout = (*layout)->handle;
  info.basePipelineIndex = -1;
  auto pipeline = std::make_shared<ComputePipeline>();
  if (VkResult r = vkCreateComputePipelines(device->handle, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->handle);
      r != VK_SUCCESS) {
    pipeline->handle = VK_NULL_HANDLE;
    return std::unexpected(refused_by_vulkan(r));
  }
  pipeline->device = device;
  pipeline->layout = std::move(*layout);
  return pipeline;
}

// Splits a build into a make half, which may run on a pool thread, and a set half, which run calls
// afterwards. The slot is written only in the second half, so it must stay valid until run is
// done, and the make functions must not depend on one another's slots.
template <class P>
void PipelineSteps::add(std::shared_ptr<P>* slot, std::function<RenderResult<std::shared_ptr<P>>()> make) {
  // A holder shared by both halves: make fills it, and set moves the pipeline from it into the
  // caller's slot.
  auto made = std::make_shared<std::shared_ptr<P>>();
  steps_.push_back(Step{[made, make = std::move(make)]() -> RenderStatus {
                          auto pipeline = make();
                          if (!pipeline) return std::unexpected(pipeline.error());
                          *made = std::move(*pipeline);
                          return {};
                        },
                        [slot, made] { *slot = std::move(*made); }, std::nullopt});
}

void PipelineSteps::pipeline(std::shared_ptr<GraphicsPipeline>* slot, Make make) { add(slot, std::move(make)); }

void PipelineSteps::compute(std::shared_ptr<ComputePipeline>* slot, MakeCompute make) { add(slot, std::move(make)); }

// Records a failure known while the steps are being collected, at its place in the order. Its make
// and set are empty and must not be called, so run stops short of it.
void PipelineSteps::error(RenderError error) { steps_.push_back(Step{nullptr, nullptr, std::move(error)}); }

RenderStatus PipelineSteps::run() {
  // Nothing after the first error would have been made.
  size_t made = 0;
  while (made < steps_.size() && !steps_[made].error) ++made;
  // Sized up front so that each step writes only its own element and the tasks need no lock. The
  // optional is the empty state before a step has run.
  std::vector<std::optional<RenderStatus>> results(made);
  global_pool().parallel_for(made, 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) results[i] = steps_[i].make();
  });
  // Results are taken in the order the steps were added, so the error reported does not depend on
  // which thread finished first. If the third of five steps fails, the first two slots are
  // replaced and the last three keep what they had, even where the later builds succeeded.
  for (size_t i = 0; i < made; ++i) {
    if (!*results[i]) return std::unexpected(results[i]->error());
    steps_[i].set();
  }
  // Reached only when the builds before the recorded error succeeded; otherwise the earlier build
  // failure has already been returned.
  if (made < steps_.size()) return std::unexpected(*steps_[made].error);
  return {};
}

}  // namespace hv::render
