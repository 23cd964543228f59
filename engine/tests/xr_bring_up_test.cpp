/*
 * Checks what headset bring-up returns, prints and destroys, by running it against a scripted
 * OpenXR runtime; two text helpers are tested first from plain tables of input and answer. A
 * bring-up test fills an XrScript, takes a function table from xr_double, passes it to the code
 * under test and then compares the handles and calls that the script recorded. The script is
 * declared before the runtime object, so it outlives it: dropping the instance calls back into the
 * script. Standard output and error are captured around the calls because the printed lines are
 * part of what is tested. The last test uses the real loader instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/tests/xr_double.h"
#include "engine/xr/extension_list.h"
#include "engine/xr/xr_result_text.h"
#include "engine/xr/xr_runtime.h"

namespace hv::engine {
namespace {

using testing::XrScript;
using Names = std::vector<std::string>;

TEST(XrExtensionList, NulsWhiteSpaceUnknownAndRepeatedNames) {
  const struct {
    const char* name;
    // A std::string, so that a case can hold NULs, which a plain literal would end at. Such cases
    // give their length: 16 + 1 + 22 characters and three NULs make 42.
    std::string text;
    Names names;
  } cases[] = {
      {"clean", "VK_KHR_swapchain VK_KHR_external_memory", {"VK_KHR_swapchain", "VK_KHR_external_memory"}},
      {"several NULs at the end", std::string("VK_KHR_swapchain VK_KHR_external_memory\0\0\0", 42),
       {"VK_KHR_swapchain", "VK_KHR_external_memory"}},
      {"runs of white space", "  VK_KHR_swapchain \t\n\v\f\r  VK_KHR_external_memory  ",
       {"VK_KHR_swapchain", "VK_KHR_external_memory"}},
      {"Unicode white space", "VK_KHR_swapchain\u00a0VK_KHR_external_memory\u3000VK_KHR_maintenance1",
       {"VK_KHR_swapchain", "VK_KHR_external_memory", "VK_KHR_maintenance1"}},
      {"unknown names are dropped", "VK_FOO_not_a_thing VK_KHR_swapchain vk_khr_swapchain", {"VK_KHR_swapchain"}},
      {"repeated names count once", "VK_KHR_swapchain VK_KHR_swapchain VK_KHR_maintenance1 VK_KHR_swapchain",
       {"VK_KHR_swapchain", "VK_KHR_maintenance1"}},
      {"a NUL inside a name spoils it", std::string("VK_KHR_swap\0chain VK_KHR_maintenance1", 37),
       {"VK_KHR_maintenance1"}},
      {"empty", "", {}},
      {"only NULs", std::string("\0\0", 2), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order counts too: names are expected by first appearance, so swapchain, swapchain,
    // maintenance1, swapchain gives swapchain, maintenance1.
    EXPECT_EQ(parse_extension_list(c.text), c.names);
  }
}

// The texts start in lower case and have no full stop, because the bring-up messages put them in
// brackets after words of their own.
TEST(XrResultText, RegistryDescriptionsInsideASentence) {
  EXPECT_EQ(xr_result_text(XR_ERROR_RUNTIME_UNAVAILABLE), "the loader was unable to find or load a runtime");
  EXPECT_EQ(xr_result_text(XR_ERROR_FORM_FACTOR_UNAVAILABLE),
            "the specified form factor is supported, but the device is currently not available, e.g. not plugged in "
            "or powered off");
  // A timeout is a success code in OpenXR, not an error, and still needs its text.
  EXPECT_EQ(xr_result_text(XR_TIMEOUT_EXPIRED),
            "the specified timeout time occurred before the operation could complete");
  // A code without a description keeps its number in the text, so a log still tells which result
  // came.
  EXPECT_EQ(xr_result_text(-999), "unknown OpenXR result -999");
}

TEST(XrBringUp, EachFailureHasItsText) {
  const struct {
    const char* name;
    std::string function;  // fails with result, or "" for the extension case
    XrResult result;
    std::string text;
    // Whether the failure comes after xrCreateInstance succeeded, so that there is an instance to
    // clean up.
    bool instance_made;
  } cases[] = {
      {"no runtime", "xrEnumerateInstanceExtensionProperties", XR_ERROR_RUNTIME_UNAVAILABLE,
       "no OpenXR runtime (the loader was unable to find or load a runtime)", false},
      {"no Vulkan", "", XR_SUCCESS, "the OpenXR runtime does not support Vulkan", false},
      {"refused", "xrCreateInstance", XR_ERROR_API_VERSION_UNSUPPORTED,
       "OpenXR runtime refused to start (the runtime does not support the requested API version)", false},
      {"headset off", "xrGetSystem", XR_ERROR_FORM_FACTOR_UNAVAILABLE,
       "no headset connected (" + xr_result_text(XR_ERROR_FORM_FACTOR_UNAVAILABLE) + ")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XrScript script;
    // The extension case fails no call: the list arrives, but XR_KHR_vulkan_enable is not in it.
    // XR_KHR_vulkan_enable2 is there to show that a longer name with the same start does not
    // count.
    if (c.function.empty())
      script.extensions = {"XR_KHR_opengl_enable", "XR_KHR_vulkan_enable2"};
    else
      script.results[c.function] = {c.result};
    const XrFunctions f = testing::xr_double(script);
    ::testing::internal::CaptureStdout();
    Result<XrRuntime> runtime = bring_up_xr(f);
    // The capture is ended before the ASSERT below, which may leave the test early.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().message, c.text);
    // An instance made is destroyed with the failure.
    EXPECT_EQ(script.made.size(), c.instance_made ? 1u : 0u);
    // Both lists hold texts such as "instance 256", so this also proves that the handle destroyed
    // is the one that was made. With no instance, both are empty.
    EXPECT_EQ(script.destroyed, script.made);
  }
}

TEST(XrBringUp, ReachesTheRuntimesInstanceExtensions) {
  XrScript script;
  script.extensions = {"XR_EXT_debug_utils", "XR_KHR_vulkan_enable"};
  script.instance_extensions = "VK_KHR_external_memory_capabilities  VK_KHR_get_physical_device_properties2";
  // The first list asked for reports one entry too few and then refuses the short buffer, so
  // bring-up passes only if it asks again with the new size.
  script.grow_once = true;
  const XrFunctions f = testing::xr_double(script);
  ::testing::internal::CaptureStdout();
  Result<XrRuntime> runtime = bring_up_xr(f);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "OpenXR runtime: Test runtime 1.2.3\n");
  ASSERT_TRUE(runtime) << runtime.error().message;
  EXPECT_EQ(runtime->system, 7u);
  // The extra brackets keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(runtime->vulkan_instance_extensions,
            (Names{"VK_KHR_external_memory_capabilities", "VK_KHR_get_physical_device_properties2"}));
  // The instance must still be alive here, since the runtime object holds it.
  EXPECT_TRUE(script.destroyed.empty());
  runtime->instance.reset();
  EXPECT_EQ(script.destroyed, script.made) << "the last holder destroys the instance";
}

// These failures do not stop bring-up: it still succeeds, with less to print or an empty extension
// list, and writes nothing to standard error.
TEST(XrBringUp, PropertiesAndInstanceExtensionsFailSilently) {
  const struct {
    const char* name;
    std::string function;
    bool missing;
    std::string out;
  } cases[] = {
      {"no properties", "xrGetInstanceProperties", false, ""},
      {"extension list refused", "xrGetVulkanInstanceExtensionsKHR", false, "OpenXR runtime: Test runtime 1.2.3\n"},
      {"interop function missing", "xrGetVulkanInstanceExtensionsKHR", true, "OpenXR runtime: Test runtime 1.2.3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XrScript script;
    // A missing function fails at xrGetInstanceProcAddr, while a scripted result fails in the
    // function itself. Both must end in the same empty list.
    if (c.missing)
      script.missing_functions = {c.function};
    else
      script.results[c.function] = {XR_ERROR_RUNTIME_FAILURE};
    const XrFunctions f = testing::xr_double(script);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Result<XrRuntime> runtime = bring_up_xr(f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(runtime);
    // The properties case is left out because its extension list is still answered as usual.
    if (c.function == "xrGetVulkanInstanceExtensionsKHR") {
      EXPECT_TRUE(runtime->vulkan_instance_extensions.empty());
    }
  }
}

TEST(XrBringUp, TheRuntimesGpuAndDeviceExtensions) {
  XrScript script;
  // 22 + 2 + 24 characters and two NULs make 50. The second name is well formed but unknown, so
  // only the first may come through.
  script.device_extensions = std::string("VK_KHR_external_memory  VK_KHR_unknown_to_vulkan\0\0", 50);
  const XrFunctions f = testing::xr_double(script);
  ::testing::internal::CaptureStdout();
  Result<XrRuntime> runtime = bring_up_xr(f);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(runtime);
  // The double ignores the VkInstance, so a null handle will do and no Vulkan is needed.
  Result<XrRequirement> requirement = xr_vulkan_requirement(*runtime, VK_NULL_HANDLE);
  ASSERT_TRUE(requirement) << requirement.error().message;
  EXPECT_EQ(requirement->physical_device, script.physical_device);
  EXPECT_EQ(requirement->device_extensions, Names{"VK_KHR_external_memory"});

  // One result is queued and the next call uses it up, so the failure scripted after it is met
  // alone.
  script.results["xrGetVulkanGraphicsDeviceKHR"] = {XR_ERROR_SYSTEM_INVALID};
  EXPECT_EQ(xr_vulkan_requirement(*runtime, VK_NULL_HANDLE).error().message,
            "OpenXR: the provided XrSystemId was invalid");
  script.results["xrGetVulkanDeviceExtensionsKHR"] = {XR_ERROR_RUNTIME_FAILURE};
  // This failure is expected as the bare result text, without the "OpenXR: " that the one above
  // carries.
  EXPECT_EQ(xr_vulkan_requirement(*runtime, VK_NULL_HANDLE).error().message,
            xr_result_text(XR_ERROR_RUNTIME_FAILURE));
}

TEST(XrBringUp, StatusOfARunWithoutAWindow) {
  XrScript script;
  const XrFunctions f = testing::xr_double(script);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(vr_status_without_window(false, f), "Off");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(script.calls.empty()) << "without --vr no OpenXR function is called";

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The scripted headset is found, yet the status is still "No headset", because a session needs a
  // window.
  EXPECT_EQ(vr_status_without_window(true, f), "No headset");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VR unavailable, using the window: the headset needs a window; this run has none\n");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(script.destroyed, script.made) << "the instance goes";

  script.results["xrEnumerateInstanceExtensionProperties"] = {XR_ERROR_RUNTIME_UNAVAILABLE};
  ::testing::internal::CaptureStderr();
  // Now bring-up itself fails, so its own message takes the place of the one about the window.
  EXPECT_EQ(vr_status_without_window(true, f), "No headset");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "VR unavailable, using the window: no OpenXR runtime (the loader was unable to find or load a "
            "runtime)\n");
}

// This machine has no OpenXR runtime: the real loader says so.
TEST(XrBringUp, TheRealLoaderWithoutARuntime) {
  // As the program does: the loader's own diagnostics stay off unless asked for.
  ::setenv("XR_LOADER_DEBUG", "none", 0);
  ::testing::internal::CaptureStdout();
  Result<XrRuntime> runtime = bring_up_xr(loader_xr_functions());
  // Read before the skip, which leaves the test and would otherwise leave the capture running.
  const std::string out = ::testing::internal::GetCapturedStdout();
  if (runtime) GTEST_SKIP() << "an OpenXR runtime is installed here: " << out;
  // Finding the prefix at position 0 means the message starts with it; the reason in brackets is
  // left open.
  EXPECT_EQ(runtime.error().message.rfind("no OpenXR runtime (", 0), 0u) << runtime.error().message;
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace hv::engine
