#pragma once
// What a built pipeline and its layout are, as far as command recording
// checks them: the pipeline folder makes them, the recorder and the guarded
// draws read them.

#include <memory>
#include <vector>

#include "render/gpu/device.h"

namespace hv::render {

struct DescriptorBinding {
  uint32_t binding = 0;
  VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  uint32_t count = 1;
  VkShaderStageFlags stages = 0;

  bool operator==(const DescriptorBinding&) const = default;
};

struct PushRange {
  VkShaderStageFlags stages = 0;
  uint32_t offset = 0, size = 0;

  bool operator==(const PushRange&) const = default;
};

struct PipelineLayout {
  std::shared_ptr<Device> device;
  VkPipelineLayout handle = VK_NULL_HANDLE;
  std::vector<VkDescriptorSetLayout> set_layouts;        // one per set number, empty ones included
  std::vector<std::vector<DescriptorBinding>> sets;      // by set number; empty: unused
  std::vector<PushRange> push_ranges;

  PipelineLayout() = default;
  PipelineLayout(const PipelineLayout&) = delete;
  PipelineLayout& operator=(const PipelineLayout&) = delete;
  ~PipelineLayout();
};

struct VertexBindingUse {
  uint32_t binding = 0, stride = 0;
  VkVertexInputRate rate = VK_VERTEX_INPUT_RATE_VERTEX;
  uint32_t reach = 0;  // bytes read past the start of the last element
};

struct RenderingFormats {
  std::vector<VkFormat> colors;  // VK_FORMAT_UNDEFINED for an unused attachment
  VkFormat depth = VK_FORMAT_UNDEFINED, stencil = VK_FORMAT_UNDEFINED;
  uint32_t view_mask = 0;

  bool operator==(const RenderingFormats&) const = default;
};

struct GraphicsPipeline {
  std::shared_ptr<Device> device;
  std::shared_ptr<PipelineLayout> layout;
  VkPipeline handle = VK_NULL_HANDLE;
  std::vector<VkDynamicState> dynamic_states;
  std::vector<VertexBindingUse> vertex_bindings;
  RenderingFormats formats;
  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
  // The set numbers its shaders read: a draw needs only these bound, so
  // pipelines that share one layout may each read a part of it.
  std::vector<uint32_t> used_sets;

  GraphicsPipeline() = default;
  GraphicsPipeline(const GraphicsPipeline&) = delete;
  GraphicsPipeline& operator=(const GraphicsPipeline&) = delete;
  ~GraphicsPipeline();
};

// A compute pipeline: one entry point dispatched over groups of invocations.
struct ComputePipeline {
  std::shared_ptr<Device> device;
  std::shared_ptr<PipelineLayout> layout;
  VkPipeline handle = VK_NULL_HANDLE;

  ComputePipeline() = default;
  ComputePipeline(const ComputePipeline&) = delete;
  ComputePipeline& operator=(const ComputePipeline&) = delete;
  ~ComputePipeline();
};

}  // namespace hv::render
