// Start-up on the machine's Vulkan: the loader, the instance the window
// start-up makes, and the device chosen on lavapipe.

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "render/gpu/loader.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using ::testing::Contains;
using testing::GpuTest;

// A plain TEST rather than a GpuTest, so it needs no device and still runs where the fixture's
// tests skip. The name matches no installed library, which makes the load itself fail.
TEST(VulkanLoader, AMissingLibraryIsTheLoaderMissingError) {
  auto loaded = load_vulkan_loader("libvulkan-that-is-not-there.so.1");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(render_error_text(loaded.error()),
            "Vulkan loader not found. Install or update your GPU driver. (failed to load the Vulkan shared library)");
}

using InstanceStart = GpuTest;

// Makes an instance of its own with what SDL asks for and compares its extension list with what
// SDL and the loader report. Without a window the SDL part is empty, yet the surface extension is
// still expected.
TEST_F(InstanceStart, TheInstanceHasTheWindowsSurfaceExtensionsAndNoLayers) {
  std::vector<std::string> window_extensions;
  if (shared_->window) {
    unsigned count = 0;
    // SDL is asked twice: with a null array it only gives the count, which sizes the array that
    // the second call fills.
    ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(shared_->window, &count, nullptr));
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(shared_->window, &count, names.data());
    for (const char* n : names) window_extensions.emplace_back(n);
  }
  uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> offered(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, offered.data());
  const bool portability = std::any_of(offered.begin(), offered.end(), [](const VkExtensionProperties& e) {
    return std::string_view(e.extensionName) == VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME;
  });

  auto made = create_instance(InstanceRequest{window_extensions, {}});
  // Both instances are made before the first ASSERT. A failed ASSERT returns from the test, and
  // returning before the reload below would leave volk's global entry points on another instance
  // for the tests that follow.
  auto unknown = create_instance(InstanceRequest{{"VK_KHR_surface"}, {"VK_HV_no_such_extension"}});
  // Creating instances loads their entry points; the shared device's come back.
  volkLoadInstance(shared_->instance->handle);
  ASSERT_TRUE(made) << render_error_text(made.error());
  const auto& enabled = (*made)->extensions;
  EXPECT_EQ(enabled.front(), VK_KHR_SURFACE_EXTENSION_NAME);
  // SDL's own list normally names the surface extension too, so a count of one shows that the
  // duplicate was dropped.
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), VK_KHR_SURFACE_EXTENSION_NAME), 1);
  for (const auto& e : window_extensions) EXPECT_THAT(enabled, Contains(e));
  // Portability enumeration has to be enabled exactly when the loader offers it: asking for an
  // extension that is absent would fail instance creation.
  EXPECT_EQ(std::count(enabled.begin(), enabled.end(), VK_KHR_PORTABILITY_ENUMERATION_EXTENSION_NAME),
            portability ? 1 : 0);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(render_error_text(unknown.error()),
            "Could not create a Vulkan instance: a requested extension is not present");
}

using DeviceStart = GpuTest;

// The expected values are asked from Vulkan again instead of being written down, so the test holds
// for drivers with different optional features.
TEST_F(DeviceStart, LavapipeIsChosenWithOneQueueAndTheOptionalFeaturesItHas) {
  const GpuSummary& summary = gpu().summary;
  EXPECT_EQ(summary, describe_gpu(device()->physical));
  EXPECT_GE(summary.api, (ApiVersion{1, 3, 0}));
  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(device()->physical, &supported);
  uint32_t count = 0;
  vkEnumerateDeviceExtensionProperties(device()->physical, nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> offered(count);
  vkEnumerateDeviceExtensionProperties(device()->physical, nullptr, &count, offered.data());
  const bool layer_from_vertex = std::any_of(offered.begin(), offered.end(), [](const VkExtensionProperties& e) {
    return std::string_view(e.extensionName) == kLayerFromVertexExtension;
  });
  // Filled by position, so the order must follow the fields of EnabledFeatures. The first three
  // must be on whatever the driver says; the others must equal what it reports.
  const EnabledFeatures want{true,
                             true,
                             true,
                             supported.drawIndirectFirstInstance == VK_TRUE,
                             supported.fillModeNonSolid == VK_TRUE,
                             supported.multiDrawIndirect == VK_TRUE,
                             supported.samplerAnisotropy == VK_TRUE,
                             layer_from_vertex};
  EXPECT_EQ(device()->features, want);
  EXPECT_EQ(device()->extensions.contains(kLayerFromVertexExtension), layer_from_vertex);
  // The swapchain extension is only demanded when the device was chosen for a surface; a run
  // without a display has none to present to.
  if (shared_->surface) {
    EXPECT_TRUE(device()->extensions.contains(VK_KHR_SWAPCHAIN_EXTENSION_NAME));
  }
  uint32_t families = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(device()->physical, &families, nullptr);
  std::vector<VkQueueFamilyProperties> props(families);
  vkGetPhysicalDeviceQueueFamilyProperties(device()->physical, &families, props.data());
  // The first graphics family.
  uint32_t first = 0;
  while (first < families && !(props[first].queueFlags & VK_QUEUE_GRAPHICS_BIT)) ++first;
  // If no family had the graphics bit, the loop would end with first equal to families, an index
  // no queue can have, and this would fail.
  EXPECT_EQ(device()->queue_family, first);
  EXPECT_TRUE(device()->queue != VK_NULL_HANDLE);
}

}  // namespace
}  // namespace hv::render
