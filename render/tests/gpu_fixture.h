#pragma once
// One lavapipe device for the whole test program, made on an instance with
// the Khronos validation layer (synchronization checks on); every warning
// or error it reports fails the test that caused it. Without a device the
// tests skip, saying why, except under CI, where they fail.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "render/gpu/command_recorder.h"
#include "render/gpu/gpu_context.h"
#include "render/local_shadows/shadow_maps.h"
#include "render/ui/ui_renderer.h"

struct SDL_Window;

namespace hv::render::testing {

struct SharedGpu {
  std::shared_ptr<Instance> instance;
  GpuContext gpu;
  SDL_Window* window = nullptr;  // the window whose surface the device was chosen for
  VkSurfaceKHR surface = VK_NULL_HANDLE;
};

// The shared device, or the reason there is none.
const SharedGpu* shared_gpu(std::string* why_not);

// The validation layer's messages since the last call.
std::vector<std::string> take_validation_messages();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  GpuContext& gpu() { return const_cast<SharedGpu*>(shared_)->gpu; }
  const std::shared_ptr<Device>& device() { return gpu().device; }

  // Records with `fill`, submits and waits for the queue to finish.
  void submit_and_wait(const std::function<void(CommandRecorder&)>& fill);

  // An offscreen colour target and its pixels after `draw` recorded into it
  // (cleared to transparent black first), as RGBA8 rows.
  std::vector<uint8_t> draw_offscreen(VkFormat format, VkExtent2D extent,
                                      const std::function<void(CommandRecorder&, TrackedImage&)>& draw);

  // The UI renderer's output drawn over opaque black into an offscreen
  // target of `format` after the textures' upload, read back as RGBA8 rows.
  std::vector<uint8_t> draw_ui_offscreen(UiRenderer& renderer, const TextureUpdates& textures, const UiOutput& output,
                                         VkFormat format, VkExtent2D extent);

  // One binding of set 0 for run_compute: a buffer, or an image view with
  // its sampler in the given layout.
  struct ComputeBinding {
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    const Buffer* buffer = nullptr;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  };

  // Records `before`, then `groups` workgroups of `entry` with set 0 holding the
  // bindings (binding i the i-th), then makes shader writes visible to the
  // host; submits and waits.
  void run_compute(VkShaderModule entry, const std::vector<ComputeBinding>& bindings,
                   std::array<uint32_t, 3> groups = {1, 1, 1}, const std::function<void(CommandRecorder&)>& before = {});

  // Every texel of every layer of the array, layer after layer, read through
  // its array view as the main pass samples it, once `before` has recorded
  // what leaves the layers in `layout`.
  std::vector<float> read_depth_layers(const ShadowMapArray& maps, VkImageLayout layout,
                                       const std::function<void(CommandRecorder&)>& before);

  const SharedGpu* shared_ = nullptr;
};

// For tests that draw into a window: without a display they fail under CI
// and are skipped elsewhere. A fixture's own SetUp stops when either came.
class WindowGpuTest : public GpuTest {
 protected:
  void SetUp() override;
};

using Pixel = std::array<uint8_t, 4>;
inline constexpr VkFormat kTestColorFormat = VK_FORMAT_R8G8B8A8_UNORM;

// One RGBA pixel of tightly packed rows.
std::array<uint8_t, 4> pixel_at(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y);

}  // namespace hv::render::testing
