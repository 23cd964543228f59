/*
 * Gives the GPU tests one Vulkan device for the whole process, made on first use with the
 * validation layer on, and helpers that draw or compute and read the result back. holder() makes
 * the window, instance, surface and context in that order, or keeps the reason it could not, which
 * SetUp turns into a skip, or a failure when CI is set. The debug messenger collects messages in a
 * locked list that SetUp empties and TearDown reports as failures. The draw and compute helpers
 * all pass through submit_and_wait, so the GPU has finished before they read.
 */
#include "render/tests/gpu_fixture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "render/gpu/loader.h"
#include "render/shader/shader_module.h"

namespace hv::render::testing {

namespace {

// Reads every texel of every layer through the array view, one texel to an
// invocation.
constexpr const char* kReadLayers = R"(#version 450
layout(set = 0, binding = 0) uniform sampler2DArray maps;
layout(std430, set = 0, binding = 1) buffer Depths { float depths[]; };
#ifdef cs_main
layout(local_size_x = 8, local_size_y = 8) in;
void main() {
  ivec3 size = textureSize(maps, 0);
  ivec3 at = ivec3(gl_GlobalInvocationID);
  if (at.x >= size.x || at.y >= size.y) return;
  depths[(at.z * size.y + at.y) * size.x + at.x] = texelFetch(maps, at, 0).r;
}
#endif
)";

// Guards g_messages, since the callback runs on whichever thread made the Vulkan call that is
// being reported.
std::mutex g_messages_lock;
std::vector<std::string> g_messages;
// Belongs to the shared instance, and has to be destroyed before it.
VkDebugUtilsMessengerEXT g_messenger = VK_NULL_HANDLE;

VKAPI_ATTR VkBool32 VKAPI_CALL on_validation_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                     VkDebugUtilsMessageTypeFlagsEXT,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
  std::lock_guard guard(g_messages_lock);
  // A message without text is still stored, so that it fails the test like others.
  g_messages.emplace_back(data && data->pMessage ? data->pMessage : "(no text)");
  // VK_FALSE lets the reported Vulkan call carry on; VK_TRUE would make it fail.
  return VK_FALSE;
}

// The test program's own instance: the one the program makes, plus the
// validation layer and a messenger that collects what it says.
std::shared_ptr<Instance> make_validated_instance(const std::vector<std::string>& window_extensions,
                                                  std::string* why_not) {
  auto instance = std::make_shared<Instance>();
  instance->extensions = {VK_KHR_SURFACE_EXTENSION_NAME, VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
  for (const auto& e : window_extensions) {
    // SDL's list can name the surface extension too, so names already present are skipped.
    if (std::find(instance->extensions.begin(), instance->extensions.end(), e) == instance->extensions.end())
      instance->extensions.push_back(e);
  }
  // These pointers refer to the strings in instance->extensions, which must not change until
  // vkCreateInstance has returned.
  std::vector<const char*> names;
  for (const auto& e : instance->extensions) names.push_back(e.c_str());
  const char* layer = "VK_LAYER_KHRONOS_validation";
  // Synchronization validation is not on by default; it reports hazards such as a missing barrier
  // between a write and a read.
  VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT features{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
  features.enabledValidationFeatureCount = 1;
  features.pEnabledValidationFeatures = enables;
  // The instance info below points to this struct, and this one to the validation features, so one
  // chain carries both. Being chained also lets the messenger report on vkCreateInstance itself.
  VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT, &features};
  // Each collected message fails a test, so only warnings and errors are asked for, not
  // informational chatter.
  messenger.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger.pfnUserCallback = on_validation_message;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "render_tests";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, &messenger};
  info.pApplicationInfo = &app;
  info.enabledLayerCount = 1;
  info.ppEnabledLayerNames = &layer;
  info.enabledExtensionCount = static_cast<uint32_t>(names.size());
  info.ppEnabledExtensionNames = names.data();
  if (VkResult r = vkCreateInstance(&info, nullptr, &instance->handle); r != VK_SUCCESS) {
    // The handle is not defined after a failed create, so it is put back to null.
    instance->handle = VK_NULL_HANDLE;
    *why_not = "no Vulkan instance with the validation layer (" + std::to_string(r) + ")";
    return nullptr;
  }
  // The messenger's create function is an extension function, and volk can look it up only once
  // there is an instance.
  volkLoadInstance(instance->handle);
  // The chained create info covers only the instance's own creation; this
  // one stays for the life of the program.
  messenger.pNext = nullptr;
  if (vkCreateDebugUtilsMessengerEXT(instance->handle, &messenger, nullptr, &g_messenger) != VK_SUCCESS) {
    *why_not = "no debug messenger for the validation layer";
    return nullptr;
  }
  return instance;
}

// Either shared is set and everything in it was made, or it is empty and why_not tells the reason.
// The destructor takes things down in reverse; the instance is held by shared and so outlasts the
// body.
struct Holder {
  std::optional<SharedGpu> shared;
  std::string why_not;
  ~Holder() {
    if (!shared) return;
    // A test that ran a whole window in this process loaded the functions
    // of its own instance, which lacked the debug messenger's.
    volkLoadInstance(shared->instance->handle);
    // Assigning an empty context drops the fixture's hold on the device before the surface it was
    // chosen for is destroyed.
    shared->gpu = GpuContext{};
    // The surface refers to the window, so it goes first.
    if (shared->surface) vkDestroySurfaceKHR(shared->instance->handle, shared->surface, nullptr);
    if (shared->window) SDL_DestroyWindow(shared->window);
    if (g_messenger) vkDestroyDebugUtilsMessengerEXT(shared->instance->handle, g_messenger, nullptr);
  }
};

// The static is initialised once, at the first call. A failure is kept as well, so later tests get
// the same reason without a new attempt.
Holder& holder() {
  static Holder h = [] {
    Holder made;
    if (auto loaded = load_vulkan_loader(); !loaded) {
      made.why_not = render_error_text(loaded.error());
      return made;
    }
    SharedGpu s;
    std::vector<std::string> window_extensions;
    // A window when there is a display (the suite runs under xvfb-run);
    // without one the device is chosen with no surface.
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_Vulkan_LoadLibrary(nullptr) == 0) {
      // A hidden window is enough to create a surface from.
      s.window = SDL_CreateWindow("render tests", 0, 0, 64, 64, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
      unsigned count = 0;
      // The first call, with a null array, only asks for the count; the second fills the names.
      if (s.window && SDL_Vulkan_GetInstanceExtensions(s.window, &count, nullptr)) {
        std::vector<const char*> names(count);
        SDL_Vulkan_GetInstanceExtensions(s.window, &count, names.data());
        for (const char* n : names) window_extensions.emplace_back(n);
      }
    }
    s.instance = make_validated_instance(window_extensions, &made.why_not);
    if (!s.instance) return made;
    GpuRequest request;
    // The request names a surface only if one was created; otherwise the device is chosen without
    // one.
    if (s.window && SDL_Vulkan_CreateSurface(s.window, s.instance->handle, &s.surface)) request.surface = s.surface;
    auto gpu = GpuContext::create(s.instance, request);
    if (!gpu) {
      made.why_not = render_error_text(gpu.error());
      return made;
    }
    s.gpu = std::move(*gpu);
    // Set only at the very end, so each early return above leaves shared empty for callers to
    // test.
    made.shared = std::move(s);
    return made;
  }();
  return h;
}

}  // namespace

// The pointer leads into the static holder: it stays valid until the program exits and is not the
// caller's to free. On failure the result is null and the reason is written, if the caller passed
// somewhere to put it.
const SharedGpu* shared_gpu(std::string* why_not) {
  Holder& h = holder();
  if (!h.shared && why_not) *why_not = h.why_not;
  return h.shared ? &*h.shared : nullptr;
}

// The exchange empties the list under the lock, so each message is handed out once.
std::vector<std::string> take_validation_messages() {
  std::lock_guard guard(g_messages_lock);
  return std::exchange(g_messages, {});
}

// With CI set, a missing device is a failure, so a run cannot pass by skipping every GPU test.
void GpuTest::SetUp() {
  std::string why_not;
  shared_ = shared_gpu(&why_not);
  if (!shared_) {
    if (std::getenv("CI")) FAIL() << "no Vulkan device for the render tests: " << why_not;
    GTEST_SKIP() << "no Vulkan device, skipping: " << why_not;
  }
  // Drops messages from device creation or from between tests, which would otherwise count against
  // this test.
  take_validation_messages();
}

void WindowGpuTest::SetUp() {
  GpuTest::SetUp();
  // A skip or failure in the base SetUp returns only from that function, so it is checked here.
  // The check must come first, because shared_ is null in those cases.
  if (IsSkipped() || HasFatalFailure() || shared_->window) return;
  if (std::getenv("CI")) FAIL() << "no display for the window tests";
  GTEST_SKIP() << "no display (run under xvfb-run), skipping the window tests";
}

void GpuTest::TearDown() {
  // GoogleTest calls TearDown after a skipped SetUp too, and then there is no device to wait for.
  if (!shared_) return;
  // Work that a test submitted without waiting ends here, before the messages are gathered.
  vkDeviceWaitIdle(device()->handle);
  for (const auto& message : take_validation_messages()) ADD_FAILURE() << "validation layer: " << message;
}

// Records what fill adds into a fresh command buffer, submits it and blocks until it is done. The
// caller's captures by reference are fine, as fill runs before this returns.
void GpuTest::submit_and_wait(const std::function<void(CommandRecorder&)>& fill) {
  auto buffer = gpu().commands->allocate();
  ASSERT_TRUE(buffer) << buffer.error().text;
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  ASSERT_EQ(vkBeginCommandBuffer(*buffer, &begin), VK_SUCCESS);
  CommandRecorder recorder(device(), *buffer);
  fill(recorder);
  ASSERT_EQ(vkEndCommandBuffer(*buffer), VK_SUCCESS);
  VkCommandBufferSubmitInfo command{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
  command.commandBuffer = *buffer;
  VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  submit.commandBufferInfoCount = 1;
  submit.pCommandBufferInfos = &command;
  // No fence is passed, because the queue wait below serves instead.
  ASSERT_EQ(vkQueueSubmit2(device()->queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
  // As a window frame does.
  for (const std::function<void()>& hook : recorder.take_submit_hooks()) hook();
  // A command buffer may not be freed while it is pending, so the wait has to come before the
  // release.
  ASSERT_EQ(vkQueueWaitIdle(device()->queue), VK_SUCCESS);
  gpu().commands->release(*buffer);
}

// Returns tightly packed rows. The readback buffer has four bytes per pixel, 16384 for 64 by 64,
// so the format must have four-byte texels.
std::vector<uint8_t> GpuTest::draw_offscreen(VkFormat format, VkExtent2D extent,
                                             const std::function<void(CommandRecorder&, TrackedImage&)>& draw) {
  auto image = create_image(gpu().memory, format, extent,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // the check below does the early return.
  EXPECT_TRUE(image) << image.error().text;
  auto readback = create_buffer(gpu().memory, VkDeviceSize(extent.width) * extent.height * 4,
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  EXPECT_TRUE(readback) << readback.error().text;
  if (!image || !readback) return {};
  submit_and_wait([&](CommandRecorder& r) {
    RenderingSetup setup;
    // Pixels that draw leaves alone read back as zero in all channels, alpha included.
    setup.colors.push_back(ColorAttachment{&(*image)->image, VkClearColorValue{{0, 0, 0, 0}}});
    setup.extent = extent;
    r.begin_rendering(setup);
    draw(r, (*image)->image);
    r.end_rendering();
    r.copy_image_to_buffer((*image)->image, **readback);
  });
  // On memory that is not host coherent, the CPU might otherwise read stale bytes.
  EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
  const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
  // Copied out so that the pixels do not depend on the mapped buffer.
  return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
}

// Like draw_offscreen, with the same four-byte limit, but the background is opaque black and the
// renderer records its own drawing.
std::vector<uint8_t> GpuTest::draw_ui_offscreen(UiRenderer& renderer, const TextureUpdates& textures,
                                                const UiOutput& output, VkFormat format, VkExtent2D extent) {
  auto image = create_image(gpu().memory, format, extent,
                            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
  auto readback = create_buffer(gpu().memory, VkDeviceSize(extent.width) * extent.height * 4,
                                VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryUse::Readback);
  EXPECT_TRUE(image && readback);
  if (!image || !readback) return {};
  submit_and_wait([&](CommandRecorder& r) {
    // The clear is a rendering pass of its own, ended before record, which is given the image and
    // not an open pass.
    RenderingSetup clear;
    clear.colors.push_back(ColorAttachment{&(*image)->image, VkClearColorValue{{0, 0, 0, 1}}});
    clear.extent = extent;
    r.begin_rendering(clear);
    r.end_rendering();
    // The textures go up before the primitives that use them are recorded.
    EXPECT_TRUE(renderer.upload(r, textures));
    EXPECT_TRUE(renderer.record(r, (*image)->image, output.primitives, output.pixels_per_point));
    r.copy_image_to_buffer((*image)->image, **readback);
  });
  EXPECT_TRUE(gpu().memory->invalidate((*readback)->memory));
  const auto* bytes = static_cast<const uint8_t*>((*readback)->memory.mapped);
  return std::vector<uint8_t>(bytes, bytes + (*readback)->size);
}

// A binding's number is its position in the list, so the order must match the shader's
// declarations. The module's entry point must be called cs_main, and the pipeline has no push
// constants.
void GpuTest::run_compute(VkShaderModule entry, const std::vector<ComputeBinding>& bindings, std::array<uint32_t, 3> groups,
                          const std::function<void(CommandRecorder&)>& before) {
  const VkDevice dev = device()->handle;
  std::vector<VkDescriptorSetLayoutBinding> layout_bindings;
  for (uint32_t i = 0; i < bindings.size(); ++i)
    layout_bindings.push_back({i, bindings[i].type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
  VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  set_info.bindingCount = static_cast<uint32_t>(layout_bindings.size());
  set_info.pBindings = layout_bindings.data();
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateDescriptorSetLayout(dev, &set_info, nullptr, &set_layout), VK_SUCCESS);
  VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreatePipelineLayout(dev, &layout_info, nullptr, &layout), VK_SUCCESS);
  VkComputePipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipeline_info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipeline_info.stage.module = entry;
  pipeline_info.stage.pName = "cs_main";
  pipeline_info.layout = layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline), VK_SUCCESS);

  auto set = gpu().descriptors->allocate(set_layout);
  ASSERT_TRUE(set) << set.error().text;
  // Sized in full beforehand, because the writes keep pointers to the elements and a growing
  // vector would move them.
  std::vector<VkDescriptorBufferInfo> buffer_infos(bindings.size());
  std::vector<VkDescriptorImageInfo> image_infos(bindings.size());
  std::vector<VkWriteDescriptorSet> writes(bindings.size());
  for (uint32_t i = 0; i < bindings.size(); ++i) {
    writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[i].dstSet = *set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = bindings[i].type;
    // A binding with a buffer is written as a buffer, whatever its image fields hold; one without
    // is written as an image.
    if (bindings[i].buffer) {
      buffer_infos[i] = {bindings[i].buffer->handle, 0, VK_WHOLE_SIZE};
      writes[i].pBufferInfo = &buffer_infos[i];
    } else {
      image_infos[i] = {bindings[i].sampler, bindings[i].view, bindings[i].layout};
      writes[i].pImageInfo = &image_infos[i];
    }
  }
  vkUpdateDescriptorSets(dev, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);

  submit_and_wait([&](CommandRecorder& r) {
    // Runs in the same command buffer ahead of the dispatch, so it can prepare what the shader
    // reads.
    if (before) before(r);
    vkCmdBindPipeline(r.handle(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(r.handle(), VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &*set, 0, nullptr);
    vkCmdDispatch(r.handle(), groups[0], groups[1], groups[2]);
    // Waiting for the queue does not by itself make shader writes visible to the host; this
    // barrier does.
    barrier_to_host(r.handle(), VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);
  });
  // The queue is idle by now, so no running work still uses these objects.
  vkDestroyPipeline(dev, pipeline, nullptr);
  vkDestroyPipelineLayout(dev, layout, nullptr);
  vkDestroyDescriptorSetLayout(dev, set_layout, nullptr);
}

// Rows follow one another without padding: in an image 64 wide, pixel (2, 1) starts at byte (64 +
// 2) * 4 = 264. The coordinates are not checked and must lie inside the image.
std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  const size_t at = (size_t(y) * width + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// Returns the depths layer by layer, then row by row: with size 4, texel (2, 3) of layer 1 is at
// (4 + 3) * 4 + 2 = 30. The layout passed must be the one the maps are in once before has run.
std::vector<float> GpuTest::read_depth_layers(const ShadowMapArray& maps, VkImageLayout layout,
                                              const std::function<void(CommandRecorder&)>& before) {
  const VkDeviceSize texels = VkDeviceSize(maps.size) * maps.size * maps.layer_views.size();
  auto depths = create_buffer(gpu().memory, texels * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Readback);
  EXPECT_TRUE(depths) << depths.error().text;
  auto module = compile_glsl(device(), "read_layers.glsl", kReadLayers);
  EXPECT_TRUE(module) << shader_render_error(module.error()).text;
  if (!depths || !module) return {};
  VkSamplerCreateInfo sampler_info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  // texelFetch does not filter, but a combined image sampler binding needs a sampler all the same.
  sampler_info.magFilter = sampler_info.minFilter = VK_FILTER_NEAREST;
  VkSampler sampler = VK_NULL_HANDLE;
  EXPECT_EQ(vkCreateSampler(device()->handle, &sampler_info, nullptr, &sampler), VK_SUCCESS);
  // Rounds up to whole groups of 8: size 8 takes 1 and size 9 takes 2, and the shader returns
  // early for invocations past the edge. In depth a group is one layer thick, so there is one
  // group per layer.
  const uint32_t groups = (maps.size + 7) / 8;
  // The order matches kReadLayers: the maps at binding 0 and the depths at binding 1.
  run_compute((*module)->find("cs_main")->module,
              {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr, maps.array_view->handle, sampler, layout},
               {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, depths->get()}},
              {groups, groups, uint32_t(maps.layer_views.size())}, before);
  vkDestroySampler(device()->handle, sampler, nullptr);
  EXPECT_TRUE(gpu().memory->invalidate((*depths)->memory));
  std::vector<float> out(texels);
  std::memcpy(out.data(), (*depths)->memory.mapped, texels * 4);
  return out;
}

}  // namespace hv::render::testing
