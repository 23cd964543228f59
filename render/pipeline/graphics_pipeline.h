#pragma once
// Every pipeline of the renderer is built here: the caller gives a compiled
// shader and the few states that differ between passes, and the rest is
// filled in the same way for all of them.
// Pipelines draw with dynamic rendering; the target formats are part of them.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render/gpu/pipeline_state.h"
#include "render/shader/shader_module.h"

namespace hv::render {

struct ShaderStageDesc {
  std::shared_ptr<ShaderModule> module;
  const ShaderEntryPoint* entry = nullptr;
  VkPipelineShaderStageCreateFlags flags = 0;
};

struct VertexInput {
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
};

struct MultisampleSettings {
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  std::optional<float> sample_shading;
  std::array<uint32_t, 2> sample_mask{~0u, ~0u};
  bool alpha_to_coverage = false, alpha_to_one = false;
};

struct DepthBias {
  float constant = 0, clamp = 0, slope = 0;
};

struct LineStipple {
  uint32_t factor = 1;
  uint16_t pattern = 0xFFFF;
};

struct RasterSettings {
  bool depth_clamp = false, rasterizer_discard = false;
  VkPolygonMode polygon = VK_POLYGON_MODE_FILL;
  VkCullModeFlags cull = VK_CULL_MODE_NONE;
  VkFrontFace front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  std::optional<DepthBias> depth_bias;
  float line_width = 1.0f;
  uint32_t line_rasterization_mode = 0;  // the default mode
  std::optional<LineStipple> line_stipple;
};

struct DepthTest {
  bool write = true;
  VkCompareOp compare = VK_COMPARE_OP_LESS;
};

struct DepthSettings {
  std::optional<DepthTest> test;
  std::optional<std::array<float, 2>> bounds;
  std::optional<std::array<VkStencilOpState, 2>> stencil;  // front, back
};

struct BlendSettings {
  VkBlendFactor src_color = VK_BLEND_FACTOR_ONE, dst_color = VK_BLEND_FACTOR_ZERO;
  VkBlendOp color_op = VK_BLEND_OP_ADD;
  VkBlendFactor src_alpha = VK_BLEND_FACTOR_ONE, dst_alpha = VK_BLEND_FACTOR_ZERO;
  VkBlendOp alpha_op = VK_BLEND_OP_ADD;
};

// What differs between pipelines, in the builder's order after the stages and layout.
struct PipelineInputs {
  std::optional<VertexInput> vertex_input;
  RenderingFormats formats;
  MultisampleSettings multisample;
  RasterSettings raster;
  DepthSettings depth;
  std::optional<BlendSettings> blend;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  bool dynamic_scissor = false;  // the viewport is always dynamic
  // Values of the fragment stage's specialization constants: id, 32-bit value.
  std::vector<std::pair<uint32_t, uint32_t>> fragment_constants;
};

// The vertex stage vs_main and, when the text has it, the fragment stage fs_main.
RenderResult<std::vector<ShaderStageDesc>> shader_stages(const std::shared_ptr<ShaderModule>& module);

// One set layout per set number, merged over the stages, and their push constants.
RenderResult<std::shared_ptr<PipelineLayout>> pipeline_layout_from_reflection(const std::shared_ptr<Device>& device,
                                                                              const std::shared_ptr<ShaderModule>& module);
// The same over the given entry points.
RenderResult<std::shared_ptr<PipelineLayout>> pipeline_layout_of(const std::shared_ptr<Device>& device,
                                                                 std::span<const ShaderEntryPoint* const> entries);

RenderResult<std::shared_ptr<GraphicsPipeline>> build_pipeline_from_stages(
    const std::shared_ptr<Device>& device, const std::vector<ShaderStageDesc>& stages,
    std::shared_ptr<PipelineLayout> layout, const PipelineInputs& inputs);

RenderResult<std::shared_ptr<GraphicsPipeline>> build_graphics_pipeline(const std::shared_ptr<Device>& device,
                                                                       const std::shared_ptr<ShaderModule>& module,
                                                                       std::shared_ptr<PipelineLayout> layout,
                                                                       const PipelineInputs& inputs);

// The compute entry point `entry` of the module, with its own layout and
// the values of its specialization constants (id, 32-bit value).
RenderResult<std::shared_ptr<ComputePipeline>> build_compute_pipeline(
    const std::shared_ptr<Device>& device, const std::shared_ptr<ShaderModule>& module, std::string_view entry,
    const std::vector<std::pair<uint32_t, uint32_t>>& constants = {});

// A renderer's pipelines, each made by its own step, and the errors met
// before them, in the order a renderer would make them one by one. They are
// made side by side on the worker pool (a driver that compiles each one is
// slow to make them), then set in that order; the first error in that
// order is returned and no slot after it is set.
class PipelineSteps {
 public:
  using Make = std::function<RenderResult<std::shared_ptr<GraphicsPipeline>>()>;
  using MakeCompute = std::function<RenderResult<std::shared_ptr<ComputePipeline>>()>;
  void pipeline(std::shared_ptr<GraphicsPipeline>* slot, Make make);
  void compute(std::shared_ptr<ComputePipeline>* slot, MakeCompute make);
  // An error met at this point of the order, such as a layout that could
  // not be made; the steps after it would not have run.
  void error(RenderError error);
  RenderStatus run();

 private:
  struct Step {
    std::function<RenderStatus()> make;  // makes the pipeline and holds it
    std::function<void()> set;           // puts what `make` holds into its slot
    std::optional<RenderError> error;
  };
  template <class P>
  void add(std::shared_ptr<P>* slot, std::function<RenderResult<std::shared_ptr<P>>()> make);
  std::vector<Step> steps_;
};

}  // namespace hv::render
