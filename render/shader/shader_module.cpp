/*
 * Takes GLSL text or ready SPIR-V to Vulkan shader modules, with a record of what each entry point
 * uses. Text becomes words through a translation started earlier or one made on the spot; the
 * words are checked against the device's version and enabled features, reflected with SPIRV-Cross,
 * then given to Vulkan. The first step that fails ends the compile, and the module's destructor
 * cleans up the handles made until then. A set runs that path once per shader on the worker pool.
 */
#include "render/shader/shader_module.h"

#include <algorithm>
#include <optional>
#include <spirv_cross/spirv_cross_c.h>

#include "platform/threads/pool.h"
#include "render/shader/spirv_words.h"
#include "render/shader/translate_ahead.h"

namespace hv::render {

namespace {

// Both end up behind the shader's name, as in "Vulkan rejected shader blur: a validation error
// occurred"; the first covers the checks and reflection done here, the second a failed
// vkCreateShaderModule.
constexpr const char* kValidationRefused = "a validation error occurred";
constexpr const char* kVulkanRefused = "a non-validation error occurred";

// Capabilities every Vulkan 1.3 device has without a feature to enable, and
// those of the features the program's device enabled.
bool capability_available(const Device& device, uint32_t capability) {
  switch (capability) {
    case SpvCapabilityShaderViewportIndexLayerEXT: return device.features.shader_output_layer;
    case SpvCapabilityMatrix:
    case SpvCapabilityShader:
    case SpvCapabilityInputAttachment:
    case SpvCapabilitySampled1D:
    case SpvCapabilityImage1D:
    case SpvCapabilitySampledBuffer:
    case SpvCapabilityImageBuffer:
    case SpvCapabilityImageQuery:
    case SpvCapabilityDerivativeControl:
    case SpvCapabilityDeviceGroup:
    case SpvCapabilityGroupNonUniform: return true;
    // A capability missing from the list refuses the whole module, so a shader that needs a new
    // one needs a case here too.
    default: return false;
  }
}

bool extension_available(const Device& device, const std::string& extension) {
  if (extension == "SPV_EXT_shader_viewport_index_layer") return device.features.shader_output_layer;
  return extension == "SPV_KHR_storage_buffer_storage_class" || extension == "SPV_KHR_non_semantic_info" ||
         extension == "SPV_KHR_terminate_invocation";
}

// The highest SPIR-V version a device of this Vulkan version accepts.
uint32_t max_spirv_version(uint32_t api) {
  // A 1.1 device gives minor 1 and so 0x00010300, SPIR-V 1.3; the major version sits above the
  // minor, which lets versions be compared as plain numbers.
  const uint32_t minor = VK_API_VERSION_MINOR(api);
  if (VK_API_VERSION_MAJOR(api) > 1 || minor >= 3) return 0x00010600u;
  if (minor == 2) return 0x00010500u;
  if (minor == 1) return 0x00010300u;
  return 0x00010000u;
}

bool words_acceptable(const Device& device, std::span<const uint32_t> words) {
  // The size test comes first: the header's five words must exist before words[0] and words[1] are
  // read and before read_spirv_declarations, which starts after them.
  if (words.size() < 5 || words[0] != kSpirvMagic) return false;
  if (words[1] > max_spirv_version(device.api_version)) return false;
  const SpirvDeclarations declared = read_spirv_declarations(words);
  return std::all_of(declared.capabilities.begin(), declared.capabilities.end(),
                     [&](uint32_t c) { return capability_available(device, c); }) &&
         std::all_of(declared.extensions.begin(), declared.extensions.end(),
                     [&](const std::string& e) { return extension_available(device, e); });
}

// Nothing for the resource types that are no descriptors, such as push constants and stage inputs.
std::optional<VkDescriptorType> descriptor_type(spvc_resource_type type) {
  switch (type) {
    case SPVC_RESOURCE_TYPE_UNIFORM_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case SPVC_RESOURCE_TYPE_STORAGE_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case SPVC_RESOURCE_TYPE_SAMPLED_IMAGE: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case SPVC_RESOURCE_TYPE_SEPARATE_IMAGE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case SPVC_RESOURCE_TYPE_STORAGE_IMAGE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case SPVC_RESOURCE_TYPE_SUBPASS_INPUT: return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
    default: return std::nullopt;
  }
}

// What an entry point's SPIR-V declares and uses; false when SPIRV-Cross
// cannot read it.
bool reflect_entry(std::span<const uint32_t> words, ShaderEntryPoint& entry) {
  spvc_context context = nullptr;
  if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
  // The context owns the parsed words, the compiler and the resource lists, so destroying it on
  // every return frees them all; nothing taken from them may be kept without a copy.
  struct Release {
    spvc_context c;
    ~Release() { spvc_context_destroy(c); }
  } release{context};
  spvc_parsed_ir ir = nullptr;
  spvc_compiler compiler = nullptr;
  if (spvc_context_parse_spirv(context, words.data(), words.size(), &ir) != SPVC_SUCCESS) return false;
  if (spvc_context_create_compiler(context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
      SPVC_SUCCESS)
    return false;
  spvc_set active = nullptr;
  spvc_resources resources = nullptr;
  // Restricted to variables the entry point's code reaches, so a binding that is declared but not
  // used gets no DescriptorUse.
  if (spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
      spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) != SPVC_SUCCESS)
    return false;
  const VkShaderStageFlags stage = vk_stage(entry.stage);
  auto each = [&](spvc_resource_type type, auto&& fn) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS) return;
    for (size_t i = 0; i < count; ++i) fn(list[i]);
  };
  for (spvc_resource_type type : {SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, SPVC_RESOURCE_TYPE_STORAGE_BUFFER,
                                  SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,
                                  SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, SPVC_RESOURCE_TYPE_STORAGE_IMAGE,
                                  SPVC_RESOURCE_TYPE_SUBPASS_INPUT}) {
    each(type, [&](const spvc_reflected_resource& r) {
      DescriptorUse use;
      use.set = spvc_compiler_get_decoration(compiler, r.id, SpvDecorationDescriptorSet);
      use.binding.binding = spvc_compiler_get_decoration(compiler, r.id, SpvDecorationBinding);
      // Each type in the loop's list has a case in descriptor_type, so there is a value to take; a
      // type added to the list needs one there as well.
      use.binding.type = *descriptor_type(type);
      const spvc_type t = spvc_compiler_get_type_handle(compiler, r.type_id);
      // Dimensions multiply: a [2][3] array counts 6, a plain resource stays 1, and a runtime
      // array, whose dimension reads as 0, counts as 1.
      use.binding.count = 1;
      for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(t); ++d)
        use.binding.count *= std::max<unsigned>(1, spvc_type_get_array_dimension(t, d));
      // A storage image or texel buffer of buffer dimension is a texel buffer descriptor.
      if (type == SPVC_RESOURCE_TYPE_SEPARATE_IMAGE && spvc_type_get_image_dimension(t) == SpvDimBuffer)
        use.binding.type = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
      if (type == SPVC_RESOURCE_TYPE_STORAGE_IMAGE && spvc_type_get_image_dimension(t) == SpvDimBuffer)
        use.binding.type = VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
      use.binding.stages = stage;
      entry.descriptors.push_back(use);
    });
  }
  each(SPVC_RESOURCE_TYPE_PUSH_CONSTANT, [&](const spvc_reflected_resource& r) {
    size_t size = 0;
    // The size reaches the end of the last member: a vec4 at offset 0 and a float at 16 give 20,
    // and the range starts at 0.
    spvc_compiler_get_declared_struct_size(compiler, spvc_compiler_get_type_handle(compiler, r.base_type_id), &size);
    entry.push_constants = PushRange{stage, 0, static_cast<uint32_t>(size)};
  });
  auto variables = [&](spvc_resource_type type, std::vector<ShaderVariable>& out) {
    each(type, [&](const spvc_reflected_resource& r) {
      out.push_back(ShaderVariable{spvc_compiler_get_decoration(compiler, r.id, SpvDecorationLocation), r.name});
    });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.location < b.location; });
  };
  variables(SPVC_RESOURCE_TYPE_STAGE_INPUT, entry.inputs);
  variables(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, entry.outputs);
  return true;
}

}  // namespace

VkShaderStageFlagBits vk_stage(ShaderStage stage) {
  switch (stage) {
    case ShaderStage::Vertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case ShaderStage::Fragment: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case ShaderStage::Compute: return VK_SHADER_STAGE_COMPUTE_BIT;
  }
  return VK_SHADER_STAGE_VERTEX_BIT;
}

// Null when no entry has the name; otherwise a pointer into entries, good for as long as the
// module lives and entries is not changed.
const ShaderEntryPoint* ShaderModule::find(std::string_view entry) const {
  for (const auto& e : entries) {
    if (e.name == entry) return &e;
  }
  return nullptr;
}

ShaderModule::~ShaderModule() {
  for (const auto& e : entries) {
    // The module's reference to the device is released after this body has run, so the handle is
    // still valid here.
    if (e.module) vkDestroyShaderModule(device->handle, e.module, nullptr);
  }
}

std::expected<std::shared_ptr<ShaderModule>, ShaderCompileError> create_shader_module(
    const std::shared_ptr<Device>& device, std::string_view name, std::span<const SpirvEntry> entries) {
  auto refuse = [&](const char* message) {
    return std::unexpected(ShaderCompileError{ShaderErrorKind::ModuleRejected, std::string(name), message});
  };
  // All entries are checked before Vulkan sees one, so words that fail here refuse the whole
  // shader without a handle having been made.
  for (const SpirvEntry& e : entries) {
    if (!words_acceptable(*device, e.words)) return refuse(kValidationRefused);
  }
  // Made only once every check has passed, so a refusal leaves the device's
  // references as they were.
  auto module = std::make_shared<ShaderModule>();
  module->device = device;
  for (const SpirvEntry& e : entries) {
    ShaderEntryPoint entry;
    entry.name = e.entry;
    entry.stage = e.stage;
    // On this return module goes out of scope and its destructor destroys the handles of the
    // entries already added.
    if (!reflect_entry(e.words, entry)) return refuse(kValidationRefused);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, four to a word; the words themselves are only read during
    // the call.
    info.codeSize = e.words.size() * 4;
    info.pCode = e.words.data();
    if (vkCreateShaderModule(device->handle, &info, nullptr, &entry.module) != VK_SUCCESS) return refuse(kVulkanRefused);
    module->entries.push_back(std::move(entry));
  }
  return module;
}

std::expected<std::shared_ptr<ShaderModule>, ShaderCompileError> compile_glsl(const std::shared_ptr<Device>& device,
                                                                              std::string_view name,
                                                                              std::string_view source) {
  // A failed translation made ahead counts as found: its error is returned below and the text is
  // not translated a second time.
  std::optional<Translation> words = take_translation(name, source);
  if (!words) words = glsl_to_spirv(name, source);
  if (!*words) return std::unexpected(std::move(words->error()));
  return create_shader_module(device, name, **words);
}

std::expected<std::vector<std::shared_ptr<ShaderModule>>, ShaderCompileError> compile_glsl_set(
    const std::shared_ptr<Device>& device, std::span<const ShaderText> shaders) {
  using Compiled = std::expected<std::shared_ptr<ShaderModule>, ShaderCompileError>;
  // One slot per shader, so the workers write to different elements and need no lock.
  std::vector<std::optional<Compiled>> results(shaders.size());
  global_pool().parallel_for(shaders.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) results[i] = compile_glsl(device, shaders[i].name, shaders[i].source);
  });
  std::vector<std::shared_ptr<ShaderModule>> modules;
  for (std::optional<Compiled>& r : results) {
    // Each slot must be filled by now, which rests on parallel_for covering every index before it
    // returns. If shaders 1 and 3 fail, the error of 1 is returned.
    if (!*r) return std::unexpected(std::move(r->error()));
    modules.push_back(std::move(**r));
  }
  return modules;
}

RenderError shader_render_error(const ShaderCompileError& error) {
  return RenderError{RenderErrorKind::Shader, shader_error_text(error)};
}

}  // namespace hv::render
