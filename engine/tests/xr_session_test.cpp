#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/tests/xr_double.h"
#include "engine/xr/xr_result_text.h"
#include "engine/xr/xr_state.h"

namespace hv::engine {
namespace {

using testing::XrScript;

// A runtime brought up against the double, and the window's device.
struct SessionFixture {
  XrScript script;
  XrFunctions functions = testing::xr_double(script);
  XrRuntime runtime;
  XrGraphics graphics;

  SessionFixture() {
    ::testing::internal::CaptureStdout();
    runtime = *bring_up_xr(functions);
    ::testing::internal::GetCapturedStdout();
    graphics.device = reinterpret_cast<VkDevice>(uintptr_t{0xd0});
    graphics.format = VK_FORMAT_B8G8R8A8_SRGB;
    graphics.format_name = "B8G8R8A8_SRGB";
    script.made.clear();
    script.calls.clear();
  }

  struct Started {
    Result<std::unique_ptr<XrState>> state;
    std::string out, err;
  };
  Started start() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Started s{start_xr_session(runtime, graphics), "", ""};
    s.out = ::testing::internal::GetCapturedStdout();
    s.err = ::testing::internal::GetCapturedStderr();
    return s;
  }
};

TEST(XrSession, StartsWithEyesSpacesAndHandActions) {
  SessionFixture f;
  f.script.views[1].recommendedImageRectWidth = 900;
  SessionFixture::Started s = f.start();
  ASSERT_TRUE(s.state) << s.state.error().message;
  const XrState& state = **s.state;
  EXPECT_EQ(s.out, "Headset eyes: 1000x800\n");
  EXPECT_EQ(s.err, "");
  ASSERT_EQ(state.eyes.size(), 2u);
  EXPECT_EQ(state.eyes[0].width, 1000u);
  EXPECT_EQ(state.eyes[1].width, 900u) << "each eye at its own view's size";
  EXPECT_EQ(state.eyes[0].images.size(), 3u);
  EXPECT_FALSE(state.eyes[0].waited);
  for (const XrSwapchainCreateInfo& made : f.script.swapchains_made) {
    EXPECT_EQ(made.sampleCount, 1u) << "the runtime recommends 4; eyes are single-sampled";
    EXPECT_EQ(made.format, VK_FORMAT_B8G8R8A8_SRGB);
    // Handed over as a colour attachment, and copied into.
    EXPECT_EQ(made.usageFlags, XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT);
    EXPECT_EQ(made.arraySize, 1u);
    EXPECT_EQ(made.mipCount, 1u);
    EXPECT_EQ(made.faceCount, 1u);
  }
  EXPECT_TRUE(state.stage);
  EXPECT_EQ(f.script.reference_spaces_asked,
            (std::vector<XrReferenceSpaceType>{XR_REFERENCE_SPACE_TYPE_STAGE, XR_REFERENCE_SPACE_TYPE_VIEW}));
  EXPECT_EQ(state.pending_frame, 2);
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.ended);
  EXPECT_EQ(state.near, 0.05f);
  EXPECT_EQ(state.origin, Mat4{});

  EXPECT_EQ(f.script.action_set_made, "gameplay|Gameplay|0");
  const std::string hands = "/user/hand/left,/user/hand/right";
  EXPECT_EQ(f.script.actions_made,
            (std::vector<std::string>{"grip|Hand pose|" + std::to_string(XR_ACTION_TYPE_POSE_INPUT) + "|" + hands,
                                      "trigger|Trigger|" + std::to_string(XR_ACTION_TYPE_FLOAT_INPUT) + "|" + hands,
                                      "stick|Thumbstick|" + std::to_string(XR_ACTION_TYPE_VECTOR2F_INPUT) + "|" +
                                          hands}));
  const std::string grip = std::to_string(reinterpret_cast<uintptr_t>(state.grip_action)) + "=";
  const std::string trigger = std::to_string(reinterpret_cast<uintptr_t>(state.trigger_action)) + "=";
  const std::string stick = std::to_string(reinterpret_cast<uintptr_t>(state.stick_action)) + "=";
  auto full = [&](const std::string& trigger_path) {
    return std::vector<std::string>{grip + "/user/hand/left/input/grip/pose",
                                    trigger + "/user/hand/left/input/" + trigger_path,
                                    stick + "/user/hand/left/input/thumbstick",
                                    grip + "/user/hand/right/input/grip/pose",
                                    trigger + "/user/hand/right/input/" + trigger_path,
                                    stick + "/user/hand/right/input/thumbstick"};
  };
  ASSERT_EQ(f.script.suggested.size(), 3u);
  EXPECT_EQ(f.script.suggested[0].profile, "/interaction_profiles/oculus/touch_controller");
  EXPECT_EQ(f.script.suggested[0].bindings, full("trigger/value"));
  EXPECT_EQ(f.script.suggested[1].profile, "/interaction_profiles/valve/index_controller");
  EXPECT_EQ(f.script.suggested[1].bindings, full("trigger/value"));
  EXPECT_EQ(f.script.suggested[2].profile, "/interaction_profiles/khr/simple_controller");
  EXPECT_EQ(f.script.suggested[2].bindings,
            (std::vector<std::string>{grip + "/user/hand/left/input/grip/pose",
                                      trigger + "/user/hand/left/input/select/click",
                                      grip + "/user/hand/right/input/grip/pose",
                                      trigger + "/user/hand/right/input/select/click"}));
  EXPECT_EQ(std::count(f.script.calls.begin(), f.script.calls.end(), "xrAttachSessionActionSets"), 1);
  EXPECT_EQ(std::count(f.script.calls.begin(), f.script.calls.end(), "xrCreateActionSpace"), 2);
  EXPECT_EQ(f.script.paths[state.hands[0].hand], "/user/hand/left");
  EXPECT_EQ(f.script.paths[state.hands[1].hand], "/user/hand/right");
  // The graphics requirements come before the session, as OpenXR demands.
  auto at = [&](const char* name) {
    return std::find(f.script.calls.begin(), f.script.calls.end(), name) - f.script.calls.begin();
  };
  EXPECT_LT(at("xrGetVulkanGraphicsRequirementsKHR"), at("xrCreateSession"));
}

TEST(XrSession, SeatedRuntimeOneViewAndRefusedProfiles) {
  SessionFixture f;
  f.script.refused_spaces = {XR_REFERENCE_SPACE_TYPE_STAGE};
  f.script.views.resize(1);
  f.script.refused_profiles = {"/interaction_profiles/oculus/touch_controller",
                               "/interaction_profiles/valve/index_controller"};
  SessionFixture::Started s = f.start();
  ASSERT_TRUE(s.state) << s.state.error().message;
  EXPECT_FALSE((*s.state)->stage);
  EXPECT_EQ(f.script.reference_spaces_asked,
            (std::vector<XrReferenceSpaceType>{XR_REFERENCE_SPACE_TYPE_STAGE, XR_REFERENCE_SPACE_TYPE_LOCAL,
                                               XR_REFERENCE_SPACE_TYPE_VIEW}));
  EXPECT_EQ((*s.state)->eyes.size(), 1u);
  const std::string text = xr_result_text(XR_ERROR_PATH_UNSUPPORTED);
  EXPECT_EQ(s.err, "VR: skipping /interaction_profiles/oculus/touch_controller: " + text +
                       "\nVR: skipping /interaction_profiles/valve/index_controller: " + text + "\n");

  SessionFixture all;
  all.script.refused_profiles = {"/interaction_profiles/oculus/touch_controller",
                                 "/interaction_profiles/valve/index_controller",
                                 "/interaction_profiles/khr/simple_controller"};
  SessionFixture::Started refused = all.start();
  EXPECT_TRUE(refused.state) << "a session starts with unbound actions";
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 3);
}

TEST(XrSession, EachFailureHasItsTextAndReleasesWhatWasMade) {
  const std::string runtime_failure = xr_result_text(XR_ERROR_RUNTIME_FAILURE);
  const struct {
    const char* name;
    std::string function;
    int after;  // successful calls of the function before it fails
    std::string text;
  } cases[] = {
      {"graphics requirements", "xrGetVulkanGraphicsRequirementsKHR", 0, "VR error: OpenXR: " + runtime_failure},
      {"session", "xrCreateSession", 0, "VR error: OpenXR: " + runtime_failure},
      {"formats", "xrEnumerateSwapchainFormats", 0, "VR error: " + runtime_failure},
      {"views", "xrEnumerateViewConfigurationViews", 1, "VR error: " + runtime_failure},
      {"first eye", "xrCreateSwapchain", 0, "VR error: OpenXR: " + runtime_failure},
      {"second eye's images", "xrEnumerateSwapchainImages", 2, "VR error: OpenXR: " + runtime_failure},
      {"world space after the fallback", "xrCreateReferenceSpace", 0, "VR error: " + runtime_failure},
      {"view space", "xrCreateReferenceSpace", 1, "VR error: " + runtime_failure},
      {"hand path", "xrStringToPath", 1, "VR error: " + runtime_failure},
      {"action set", "xrCreateActionSet", 0, "VR error: " + runtime_failure},
      {"third action", "xrCreateAction", 2, "VR error: " + runtime_failure},
      {"binding path", "xrStringToPath", 5, "VR error: " + runtime_failure},
      {"attachment", "xrAttachSessionActionSets", 0, "VR error: " + runtime_failure},
      {"right hand space", "xrCreateActionSpace", 1, "VR error: " + runtime_failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFixture f;
    std::deque<XrResult>& results = f.script.results[c.function];
    results.assign(c.after, XR_SUCCESS);
    results.push_back(XR_ERROR_RUNTIME_FAILURE);
    if (std::string(c.name) == "world space after the fallback")
      f.script.refused_spaces = {XR_REFERENCE_SPACE_TYPE_STAGE};
    SessionFixture::Started s = f.start();
    ASSERT_FALSE(s.state);
    EXPECT_EQ(s.state.error().message, c.text);
    // Destroyed in the reverse order of making; the instance is the caller's.
    std::vector<std::string> reversed(f.script.made.rbegin(), f.script.made.rend());
    EXPECT_EQ(f.script.destroyed, reversed);
  }
}

TEST(XrSession, TheWindowsFormatMustBeOfferedAndViewsReported) {
  SessionFixture f;
  f.script.swapchain_formats = {VK_FORMAT_R8G8B8A8_SRGB};
  SessionFixture::Started s = f.start();
  ASSERT_FALSE(s.state);
  EXPECT_EQ(s.state.error().message, "VR error: the headset does not take B8G8R8A8_SRGB images");
  EXPECT_EQ(f.script.destroyed, f.script.made) << "the session goes";

  SessionFixture none;
  none.script.views.clear();
  SessionFixture::Started no_views = none.start();
  ASSERT_FALSE(no_views.state);
  EXPECT_EQ(no_views.state.error().message, "VR error: the headset reports no views");
  EXPECT_EQ(none.script.destroyed, none.script.made);
  EXPECT_EQ(no_views.out, "");
}

TEST(XrSession, DroppingReleasesInReverseOrderAndTheInstanceWithItsLastHolder) {
  SessionFixture f;
  SessionFixture::Started s = f.start();
  ASSERT_TRUE(s.state);
  const std::vector<std::string> made = f.script.made;
  s.state->reset();
  std::vector<std::string> reversed(made.rbegin(), made.rend());
  EXPECT_EQ(f.script.destroyed, reversed);
  EXPECT_EQ(f.script.destroyed.back().rfind("session ", 0), 0u);
  f.runtime.instance.reset();
  EXPECT_EQ(f.script.destroyed.back().rfind("instance ", 0), 0u);
}

}  // namespace
}  // namespace hv::engine
