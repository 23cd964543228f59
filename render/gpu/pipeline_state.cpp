/*
 * Releases the Vulkan handles of layouts and pipelines; each object's shared device pointer is
 * dropped only after its destructor body, so the device is still there for the destroy calls.
 */
#include "render/gpu/pipeline_state.h"

namespace hv::render {

PipelineLayout::~PipelineLayout() {
  if (!device) return;
  if (handle) vkDestroyPipelineLayout(device->handle, handle, nullptr);
  for (VkDescriptorSetLayout set : set_layouts) vkDestroyDescriptorSetLayout(device->handle, set, nullptr);
}

GraphicsPipeline::~GraphicsPipeline() {
  if (device && handle) vkDestroyPipeline(device->handle, handle, nullptr);
}

ComputePipeline::~ComputePipeline() {
  if (device && handle) vkDestroyPipeline(device->handle, handle, nullptr);
}

}  // namespace hv::render
