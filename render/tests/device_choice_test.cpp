// Which device is chosen from made-up device lists, and what it is made with.

#include <gtest/gtest.h>

#include "render/gpu/device_choice.h"
#include "render/gpu/gpu_context.h"

namespace hv::render {
namespace {

// A device that passes every test when its version does: it has the swapchain extension, one
// family that both draws and presents, and all required features. Each case then changes only what
// it is about.
DeviceFacts device(uint64_t id, GpuKind kind, ApiVersion api, uint64_t vram, std::string name = "gpu") {
  DeviceFacts d;
  d.id = id;
  d.summary = GpuSummary{std::move(name), kind, api, vram};
  d.extensions = {"VK_KHR_swapchain"};
  d.families = {QueueFamilyFacts{true, true}};
  d.features = RequiredFeatures{true, true, true};
  return d;
}

// `pinned` is a device id while `chosen` is a position in `devices`. Ids in the cases start at 1,
// so pinning id 2 in a list of two expects position 1.
struct ChoiceCase {
  const char* what;
  std::vector<DeviceFacts> devices;
  std::optional<uint64_t> pinned;
  std::set<std::string> extensions;
  bool surface;
  std::optional<size_t> chosen;  // none: the error below
  std::string error;
};

// Together the cases fix the order of the ranking: kind first, then API version with its patch,
// then heap size, and the later device on a tie. Unsuitable versions, extensions and queue
// families are filtered out before ranking, but features are looked at only on the winner.
TEST(DeviceChoice, CandidatesAndRanking) {
  const ApiVersion v13{1, 3, 0}, v12{1, 2, 250}, v131{1, 3, 1};
  auto no_present = device(2, GpuKind::Discrete, v13, 8 << 20);
  // One family draws and the other presents, but none does both. The device is skipped with a
  // surface and can still win without one.
  no_present.families = {QueueFamilyFacts{true, false}, QueueFamilyFacts{false, true}};
  // The name matters here because the expected error begins with it. This device outranks the CPU
  // one, and its missing feature ends the choice with an error instead of falling back.
  auto lacks_sync2 = device(1, GpuKind::Discrete, v13, 1 << 20, "Big GPU");
  lacks_sync2.features.synchronization2 = false;
  auto no_swapchain = device(1, GpuKind::Discrete, v13, 1 << 20);
  no_swapchain.extensions.clear();
  const std::string none = "no Vulkan 1.3 GPU with the needed features";
  const ChoiceCase cases[] = {
      {"larger heap wins among equals",
       {device(1, GpuKind::Integrated, v13, 2 << 20), device(2, GpuKind::Integrated, v13, 4 << 20),
        device(3, GpuKind::Integrated, v13, 1 << 20)},
       {}, {}, false, 1, ""},
      {"equal keys: the later device wins",
       {device(1, GpuKind::Integrated, v13, 2 << 20), device(2, GpuKind::Integrated, v13, 2 << 20)},
       {}, {}, false, 1, ""},
      {"version filters before ranking",
       {device(1, GpuKind::Discrete, v12, 8 << 20), device(2, GpuKind::Integrated, v13, 1 << 20)},
       {}, {}, false, 1, ""},
      {"kind before heap", {device(1, GpuKind::Integrated, v13, 8 << 20), device(2, GpuKind::Discrete, v13, 1 << 20)},
       {}, {}, false, 1, ""},
      {"CPU ranks below Other", {device(1, GpuKind::Other, v13, 1), device(2, GpuKind::Cpu, v131, 8 << 20)},
       {}, {}, false, 0, ""},
      {"Virtual above Other", {device(1, GpuKind::Virtual, v13, 1), device(2, GpuKind::Other, v13, 8 << 20)},
       {}, {}, false, 0, ""},
      {"patch counts after minor", {device(1, GpuKind::Cpu, v131, 1), device(2, GpuKind::Cpu, v13, 8 << 20)},
       {}, {}, false, 0, ""},
      {"pinned device alone is chosen even when it ranks lower",
       {device(1, GpuKind::Discrete, v13, 8 << 20), device(2, GpuKind::Cpu, v13, 1)}, 2, {}, false, 1, ""},
      {"pinned device that fails a test", {device(1, GpuKind::Discrete, v13, 8 << 20), device(2, GpuKind::Cpu, v12, 1)},
       2, {}, false, {}, none},
      {"pinned handle that is not listed", {device(1, GpuKind::Discrete, v13, 8 << 20)}, 9, {}, false, {}, none},
      {"with a surface a device that cannot present is skipped",
       {device(1, GpuKind::Cpu, v13, 1), no_present}, {}, {}, true, 0, ""},
      {"without a surface presentation does not matter", {device(1, GpuKind::Cpu, v13, 1), no_present},
       {}, {}, false, 1, ""},
      {"required extensions", {no_swapchain, device(2, GpuKind::Cpu, v13, 1)}, {}, {"VK_KHR_swapchain"}, false, 1, ""},
      {"no device at all", {}, {}, {}, false, {}, none},
      {"major 0 fails", {device(1, GpuKind::Discrete, ApiVersion{0, 9, 0}, 1)}, {}, {}, false, {}, none},
      {"a better device lacking a feature ends the choice",
       {device(2, GpuKind::Cpu, v13, 1), lacks_sync2}, {}, {}, false, {},
       "Big GPU lacks robust buffer access or dynamic rendering"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = choose_device(c.devices, c.pinned, c.extensions, c.surface);
    if (c.chosen) {
      ASSERT_TRUE(got.has_value()) << got.error().text;
      EXPECT_EQ(got->index, *c.chosen);
    } else {
      ASSERT_FALSE(got.has_value());
      // Kind and text are compared together, and the next line checks the prefix that is put
      // before the text for display.
      EXPECT_EQ(got.error(), (RenderError{RenderErrorKind::NoUsableGpu, c.error}));
      EXPECT_EQ(render_error_text(got.error()), "No usable GPU: " + c.error);
    }
  }
}

TEST(DeviceChoice, QueueFamilyIsTheFirstThatQualifies) {
  // The fields are graphics, then presentation. Without a surface, family 1 is the first that
  // draws; with one, family 2 is the first that does both, and family 3 is equally able but comes
  // later.
  const std::vector<QueueFamilyFacts> families = {{false, true}, {true, false}, {true, true}, {true, true}};
  EXPECT_EQ(pick_queue_family(false, families), 1u);
  EXPECT_EQ(pick_queue_family(true, families), 2u);
  EXPECT_EQ(pick_queue_family(true, {{true, false}}), std::nullopt);
  EXPECT_EQ(pick_queue_family(false, {}), std::nullopt);

  auto d = DeviceFacts{};
  d.summary.api = {1, 3, 0};
  d.families = families;
  d.features = {true, true, true};
  // The same families through the whole choice: the index found for the surface must arrive in the
  // result.
  auto chosen = choose_device({d}, {}, {}, true);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->queue_family, 2u);
}

TEST(DeviceChoice, ExtensionSupportAndVersionUnpacking) {
  // Needing nothing is met even by a device that offers nothing. The first argument is what is
  // needed and the second what is there, so extra extensions do no harm.
  EXPECT_TRUE(supports_extensions({}, {}));
  EXPECT_TRUE(supports_extensions({"a"}, {"a", "b"}));
  EXPECT_FALSE(supports_extensions({"a", "c"}, {"a", "b"}));
  EXPECT_EQ(ApiVersion::unpack(VK_MAKE_API_VERSION(0, 1, 3, 239)), (ApiVersion{1, 3, 239}));
  // 1023 and 4095 are the largest values the 10-bit minor and 12-bit patch fields hold, so a mask
  // or shift that is off by a bit shows up here.
  EXPECT_EQ(ApiVersion::unpack(VK_MAKE_API_VERSION(0, 2, 1023, 4095)), (ApiVersion{2, 1023, 4095}));
}

TEST(DeviceChoice, DevicePlanHasOneQueueAndOptionalFeaturesExactlyWhenSupported) {
  VkPhysicalDeviceFeatures none{};
  auto plan = plan_device(3, none, {"VK_KHR_swapchain"});
  EXPECT_EQ(plan.queue_family, 3u);
  EXPECT_EQ(plan.queue_count, 1u);
  EXPECT_EQ(plan.priority, 0.5f);
  // The first three features are required and always on. The other four follow what the device
  // supports, and here it supports none.
  EXPECT_EQ(plan.features, (EnabledFeatures{true, true, true, false, false, false, false}));
  VkPhysicalDeviceFeatures some{};
  some.fillModeNonSolid = VK_TRUE;
  some.samplerAnisotropy = VK_TRUE;
  some.geometryShader = VK_TRUE;  // never asked for
  // Two of the four optional features are supported and exactly two come on; the supported
  // geometry shader has no place in the plan.
  EXPECT_EQ(plan_device(0, some, {}).features, (EnabledFeatures{true, true, true, false, true, false, true}));
}

}  // namespace
}  // namespace hv::render
