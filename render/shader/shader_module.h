#pragma once
// Compiled shaders as Vulkan shader modules with what their entry points
// declare, reflected from the SPIR-V: the descriptors they use, their push
// constants and their inputs and outputs. A compiled shader holds its own
// reference to the device, so the device outlives it.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/pipeline_state.h"
#include "render/shader/glsl_to_spirv.h"

namespace hv::render {

struct ShaderVariable {
  uint32_t location = 0;
  std::string name;
};

struct DescriptorUse {
  uint32_t set = 0;
  DescriptorBinding binding;  // its stages are the entry point's
};

struct ShaderEntryPoint {
  std::string name;
  ShaderStage stage = ShaderStage::Vertex;
  VkShaderModule module = VK_NULL_HANDLE;
  std::vector<DescriptorUse> descriptors;
  std::optional<PushRange> push_constants;
  std::vector<ShaderVariable> inputs, outputs;
};

struct ShaderModule {
  std::shared_ptr<Device> device;
  std::vector<ShaderEntryPoint> entries;

  const ShaderEntryPoint* find(std::string_view entry) const;

  ShaderModule() = default;
  ShaderModule(const ShaderModule&) = delete;
  ShaderModule& operator=(const ShaderModule&) = delete;
  ~ShaderModule();
};

VkShaderStageFlagBits vk_stage(ShaderStage stage);

// The checks Vulkan would make of the words and then the module itself:
// failures of the checks are "a validation error occurred", of Vulkan "a
// non-validation error occurred".
std::expected<std::shared_ptr<ShaderModule>, ShaderCompileError> create_shader_module(
    const std::shared_ptr<Device>& device, std::string_view name, std::span<const SpirvEntry> entries);

// GLSL text to a module on the device; never cached. A translation
// started ahead for the same name and text (translate_ahead.h) stands in
// for translating here.
std::expected<std::shared_ptr<ShaderModule>, ShaderCompileError> compile_glsl(const std::shared_ptr<Device>& device,
                                                                              std::string_view name,
                                                                              std::string_view source);

// One shader of a set: its name and the whole text compiled.
struct ShaderText {
  std::string_view name;
  std::string source;
};

// A renderer's shaders compiled side by side on the worker pool, each as
// compile_glsl does; the modules come in the set's order, and of several
// failures the first in that order is returned.
std::expected<std::vector<std::shared_ptr<ShaderModule>>, ShaderCompileError> compile_glsl_set(
    const std::shared_ptr<Device>& device, std::span<const ShaderText> shaders);

// A compile failure as the renderer reports it: "Shader error: " and the text.
RenderError shader_render_error(const ShaderCompileError& error);

}  // namespace hv::render
