// The headset in a window run, against the stand-in OpenXR runtime: the
// bring-up in its order with the Vulkan instance and device made to the
// runtime's wishes, each refusal said once with the window running on,
// both eyes drawn from their own places with the window mirroring the
// first, the controllers reaching the scripts, and the session's end in
// order, the validation layer silent throughout. Under xvfb-run with
// lavapipe.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "shell/tests/standin_run.h"
#include "shell/tests/window_game.h"

namespace hv::shell {
namespace {

using namespace testing;

// The scene's colours as the pictures show them.
bool sky_like(Rgba p) { return p[2] > p[0] + 25 && p[2] > p[1] + 10; }
bool ground_like(Rgba p) { return p[1] > p[0] + 25 && p[1] > p[2] + 25; }
bool marker_like(Rgba p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }

// The mean column of the red marker's pixels; none when too few show.
template <class At>
std::optional<double> marker_column(uint32_t width, uint32_t height, At at) {
  double sum = 0;
  int n = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (marker_like(at(x, y))) {
        sum += x + 0.5;
        ++n;
      }
  if (n < 4) return std::nullopt;
  return sum / n;
}

// Share of a row's pixels for which `test` holds.
template <class At, class Test>
double row_share(uint32_t width, uint32_t y, At at, Test test) {
  int n = 0;
  for (uint32_t x = 0; x < width; ++x) n += test(at(x, y)) ? 1 : 0;
  return double(n) / width;
}

// What the stand-in logs as the session and everything in it go.
const std::vector<std::string> kTearDown{
    "xrDestroySpace hand", "xrDestroySpace hand",  "xrDestroyAction stick", "xrDestroyAction trigger",
    "xrDestroyAction grip", "xrDestroyActionSet",  "xrDestroySpace VIEW",   "xrDestroySpace STAGE",
    "xrDestroySwapchain",  "xrDestroySwapchain",   "xrDestroySession",      "xrDestroyInstance"};

std::vector<std::string> from_first(const std::vector<std::string>& lines, const std::string& first) {
  auto at = std::find(lines.begin(), lines.end(), first);
  return {at, lines.end()};
}

struct VrWindow : ::testing::Test {
  fs::path root = fs::temp_directory_path() / ("hv-vr-window-" + std::to_string(::getpid()));
  fs::path game = root / "game";
  StandinRun xr{root / "xr"};

  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(xr.dir());
    ASSERT_TRUE(write_file_atomic(game / "game.json", R"({"title": "Headset"})"));
    scene(R"("position": [0, 1.7, 0], "look_at": [0, 1.7, -5])");
  }
  void TearDown() override { fs::remove_all(root); }

  // A green floor, and a thin red plate 3 m ahead of the camera at eye height.
  void scene(const std::string& camera) {
    ASSERT_TRUE(write_file_atomic(game / "scenes" / "main.json",
                                  R"({"lighting": {"sun_direction": [0.3, 0.9, 0.2], "gi": 0}, "camera": {)" + camera + R"(},
          "entities": [
            {"name": "floor", "mesh": "cube", "position": [0, -0.5, 0], "scale": [400, 1, 400], "color": "#20a020"},
            {"name": "marker", "mesh": "cube", "position": [0, 1.7, -3], "scale": [0.4, 0.4, 0.02], "color": "#ff0000"}]})"));
  }

  // `info`'s VR status once it reads `wanted` (the window reports four
  // times a second), or as it last read after ten seconds.
  static std::string vr_status(WindowGame& run, std::string wanted) {
    std::erase(wanted, ' ');  // as send() gives the reply
    std::string seen;
    for (int i = 0; i < 100 && seen != wanted; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::smatch m;
      const std::string reply = run.send(R"({"cmd": "info"})");
      seen = std::regex_search(reply, m, std::regex(R"re("vr":"([^"]*)")re")) ? std::string(m[1]) : reply;
    }
    return seen == wanted ? "as wanted" : seen;
  }

  // The window as shown, or the game's own picture of it.
  asset::PngRgba picture(WindowGame& run, bool window) {
    const std::string reply = run.send(std::string(R"({"cmd": "screenshot", "path": "shot.png", "editor": )") +
                                       (window ? "true}" : "false}"));
    EXPECT_TRUE(WindowGame::ok(reply)) << reply;
    auto image = read_picture(game / "shot.png");
    EXPECT_TRUE(image) << image.error().message;
    return image ? std::move(*image) : asset::PngRgba{};
  }

  // The flat view: the marker straight ahead, in the middle of the picture.
  void expect_flat_view(WindowGame& run) {
    const asset::PngRgba shot = picture(run, false);
    ASSERT_EQ(shot.width, 320u);
    const auto at = [&](uint32_t x, uint32_t y) { return pixel_of(shot, int(x), int(y)); };
    const std::optional<double> column = marker_column(shot.width, shot.height, at);
    ASSERT_TRUE(column);
    EXPECT_NEAR(*column, 160, 1.5);
  }
};

TEST_F(VrWindow, WithoutARuntimeOrWithoutVrTheWindowRunsAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    bool runtime;  // the stand-in is there to be found
    std::string err, status;
  };
  const Case cases[] = {
      {"--vr and no runtime", {"--vr"}, false,
       "VR unavailable, using the window: no OpenXR runtime (the loader was unable to find or load a runtime)\n",
       "No headset"},
      {"a runtime, but no --vr", {}, true, "", "Off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xr.fresh();
    WindowGameExtras extras = xr.extras(c.flags);
    if (!c.runtime)
      for (auto& [name, value] : extras.env)
        if (name == "XR_RUNTIME_JSON") value = (root / "no-runtime.json").string();
    WindowGame run;
    HV_START_WINDOW_GAME(run, game, extras);
    EXPECT_EQ(vr_status(run, c.status), "as wanted");
    expect_flat_view(run);
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(xr.standard_error(), c.err);
    EXPECT_FALSE(fs::exists(xr.dir() / "calls.log")) << "no OpenXR call reached the runtime";
    EXPECT_EQ(xr.validation(), "");
  }
}

TEST_F(VrWindow, EachRefusalIsSaidOnceAndTheWindowRunsAlone) {
  struct Case {
    const char* script;
    std::string text;  // after "VR unavailable, using the window: "
  };
  const Case cases[] = {
      {R"({"vulkan": false})", "the OpenXR runtime does not support Vulkan"},
      {R"({"headset": false})",
       "no headset connected (the specified form factor is supported, but the device is currently not available, "
       "e.g. not plugged in or powered off)"},
      {R"({"refuse": {"xrGetVulkanGraphicsDeviceKHR": -38}})",
       "OpenXR: the given graphics device is not in a valid state. The graphics device could be lost or initialized "
       "without meeting graphics requirements"},
      {R"({"refuse": {"xrCreateSession": -6}})", "VR error: OpenXR: initialization of object could not be completed"},
      {R"({"formats": [37]})", "VR error: the headset does not take B8G8R8A8_SRGB images"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    xr.fresh();
    xr.script(c.script);
    WindowGame run;
    HV_START_WINDOW_GAME(run, game, xr.extras());
    EXPECT_EQ(vr_status(run, "No headset"), "as wanted");
    expect_flat_view(run);
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(run.output().find("VR session started"), std::string::npos);
    EXPECT_EQ(xr.standard_error(), "VR unavailable, using the window: " + c.text + "\n");
    const std::vector<std::string> log = xr.log();
    if (std::count(log.begin(), log.end(), "xrCreateInstance")) {
      EXPECT_EQ(log.back(), "xrDestroyInstance") << "the instance goes with the refusal";
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "xrBeginSession"), 0);
    EXPECT_EQ(xr.validation(), "");
  }
}

TEST_F(VrWindow, BothEyesShowTheSceneFromTheirOwnPlacesAndTheWindowMirrorsTheFirst) {
  // Lists as untidy as a runtime's may be: runs of white space, a name
  // Vulkan does not know, NUL bytes at the end. The runtime refuses the
  // session unless the instance and the device enabled the known ones.
  xr.script(R"({"ipd": 0.3, "views": [{"width": 160, "height": 120}, {"width": 128, "height": 96}],
                "instance_extensions": "  VK_KHR_external_memory_capabilities\t\tVK_HALVERN_no_such_extension \u0000\u0000",
                "device_extensions": "VK_KHR_external_memory_fd   VK_HALVERN_no_such_extension\u0000"})");
  WindowGame run;
  HV_START_WINDOW_GAME(run, game, xr.extras());
  const std::string out = run.output_until(std::regex("VR session started\n"));
  EXPECT_NE(out.find("OpenXR runtime: Halvern stand-in runtime 0.8.0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Headset eyes: 160x120\n"), std::string::npos) << out;
  ASSERT_NE(out.find("VR session started\n"), std::string::npos) << out << xr.standard_error();
  EXPECT_EQ(vr_status(run, "Running"), "as wanted");

  // The bring-up in its order: the runtime before the Vulkan instance, its
  // GPU once the instance exists, its device extensions before the device,
  // the session after the renderers.
  std::vector<std::string> calls;
  for (const std::string& line : xr.log()) {
    if (line.rfind("xr", 0) != 0 || (!calls.empty() && calls.back() == line)) continue;
    calls.push_back(line);
    if (line == "xrCreateActionSpace grip /user/hand/right") break;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "xrEnumerateInstanceExtensionProperties",
                       "xrCreateInstance",
                       "xrGetSystem",
                       "xrGetInstanceProperties",
                       "xrGetVulkanInstanceExtensionsKHR",
                       "xrGetVulkanGraphicsDeviceKHR",
                       "xrGetVulkanDeviceExtensionsKHR",
                       "xrGetVulkanGraphicsRequirementsKHR",
                       "xrCreateSession",
                       "xrEnumerateSwapchainFormats",
                       "xrEnumerateViewConfigurationViews",
                       "xrCreateSwapchain 160x120 samples 1 usage 17",
                       "xrEnumerateSwapchainImages",
                       "xrCreateSwapchain 128x96 samples 1 usage 17",
                       "xrEnumerateSwapchainImages",
                       "xrCreateReferenceSpace STAGE",
                       "xrCreateReferenceSpace VIEW",
                       "xrCreateActionSet gameplay \"Gameplay\" priority 0",
                       "xrCreateAction grip \"Hand pose\" pose /user/hand/left /user/hand/right",
                       "xrCreateAction trigger \"Trigger\" float /user/hand/left /user/hand/right",
                       "xrCreateAction stick \"Thumbstick\" vector2f /user/hand/left /user/hand/right",
                       "xrSuggestInteractionProfileBindings /interaction_profiles/oculus/touch_controller 6",
                       "xrSuggestInteractionProfileBindings /interaction_profiles/valve/index_controller 6",
                       "xrSuggestInteractionProfileBindings /interaction_profiles/khr/simple_controller 4",
                       "xrAttachSessionActionSets 1",
                       "xrCreateActionSpace grip /user/hand/left",
                       "xrCreateActionSpace grip /user/hand/right",
                   }));
  const std::vector<std::string> log = xr.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "application Halvern Engine 1, engine Halvern Engine 1, extensions 1"),
            log.end());

  xr.script(R"({"ipd": 0.3, "views": [{"width": 160, "height": 120}, {"width": 128, "height": 96}],
                "instance_extensions": "  VK_KHR_external_memory_capabilities\t\tVK_HALVERN_no_such_extension \u0000\u0000",
                "device_extensions": "VK_KHR_external_memory_fd   VK_HALVERN_no_such_extension\u0000", "capture": 1})");
  ASSERT_TRUE(xr.logged("captured 1"));
  EXPECT_TRUE(xr.logged("xrEndFrame layers 1 views 2 160x120 128x96")) << "one projection layer, a view per eye";

  // Each eye: the sky above, the floor below, and the marker off the
  // middle by half the distance between the eyes, 3 m ahead (its face at
  // 2.99 m), toward the other eye's side.
  const double shift = 0.15 / 2.99;  // in half-widths of a 90-degree view
  double seen[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("eye " + std::to_string(i));
    Result<EyePicture> eye = xr.eye(i);
    ASSERT_TRUE(eye) << eye.error().message;
    ASSERT_EQ(eye->width, i == 0 ? 160u : 128u);
    const auto at = [&](uint32_t x, uint32_t y) { return eye->at(x, y); };
    EXPECT_GT(row_share(eye->width, 2, at, sky_like), 0.9);
    EXPECT_GT(row_share(eye->width, eye->height - 3, at, ground_like), 0.9);
    const std::optional<double> column = marker_column(eye->width, eye->height, at);
    ASSERT_TRUE(column);
    seen[i] = *column / (eye->width / 2.0) - 1;
    EXPECT_NEAR(seen[i], i == 0 ? shift : -shift, 1.5 / (eye->width / 2.0));
  }
  EXPECT_NEAR(seen[0] - seen[1], 2 * shift, 0.02) << "the eyes stand the runtime's 0.3 m apart";

  // The window shows the first eye, scaled up: the marker right of the
  // middle as the left eye sees it, not where the flat view has it.
  const asset::PngRgba window = picture(run, true);
  ASSERT_EQ(window.width, 320u);
  const auto at = [&](uint32_t x, uint32_t y) { return pixel_of(window, int(x), int(y)); };
  const std::optional<double> column = marker_column(window.width, window.height, at);
  ASSERT_TRUE(column);
  EXPECT_NEAR(*column, 160 * (1 + shift), 3);
  EXPECT_GT(row_share(window.width, window.height - 3, at, ground_like), 0.9);
  EXPECT_GT(row_share(100, 2, at, sky_like), 0.9);

  EXPECT_EQ(run.quit(), 0);
  EXPECT_EQ(xr.standard_error(), "");
  EXPECT_EQ(xr.validation(), "");
}

// The same controllers under two runtimes: one that binds the Touch
// family, one that knows only the simple controller, whose select button
// drives the trigger as 0 or 1 and which has no thumbstick. The camera
// stands at (5, 1.7, 2) looking along +x, so the stage's -z runs along +x.
TEST_F(VrWindow, ControllerPosesAndButtonsReachTheScripts) {
  scene(R"("position": [5, 1.7, 2], "look_at": [10, 1.7, 2])");
  ASSERT_TRUE(write_file_atomic(game / "scripts" / "game.luau", R"(local told = false
function update(dt)
  local v = vr()
  if v and v.right and v.right.pressed and not told then
    told = true
    local p = v.right.position
    print(string.format("right pressed at %.2f %.2f %.2f, trigger %.2f, left stick %.2f %.2f",
      p.x, p.y, p.z, v.right.trigger, v.left.stick.x, v.left.stick.y))
  end
end
)"));
  struct Case {
    const char* profiles;
    std::string pressed, err;
  };
  const Case cases[] = {
      {R"(["/interaction_profiles/oculus/touch_controller"])",
       "right pressed at 5.40 1.20 2.20, trigger 0.75, left stick 0.50 -0.25",
       "VR: skipping /interaction_profiles/valve/index_controller: the semantic path is unsupported\n"
       "VR: skipping /interaction_profiles/khr/simple_controller: the semantic path is unsupported\n"},
      {R"(["/interaction_profiles/khr/simple_controller"])",
       "right pressed at 5.40 1.20 2.20, trigger 1.00, left stick 0.00 0.00",
       "VR: skipping /interaction_profiles/oculus/touch_controller: the semantic path is unsupported\n"
       "VR: skipping /interaction_profiles/valve/index_controller: the semantic path is unsupported\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profiles);
    xr.fresh();
    const auto hands = [&](float trigger) {
      return std::string(R"({"profiles": )") + c.profiles + R"(, "hands": {
          "left": {"position": [-0.2, 1.2, -0.4], "stick": [0.5, -0.25]},
          "right": {"position": [0.2, 1.2, -0.4], "trigger": )" +
             std::to_string(trigger) + "}}}";
    };
    xr.script(hands(0));
    WindowGame run;
    HV_START_WINDOW_GAME(run, game, xr.extras());
    ASSERT_NE(run.output_until(std::regex("VR session started\n")).find("VR session started"), std::string::npos);
    EXPECT_EQ(run.output().find("right pressed"), std::string::npos) << "not yet";
    xr.script(hands(0.75f));
    const std::string out = run.output_until(std::regex("right pressed[^\n]*\n"));
    EXPECT_NE(out.find(c.pressed + "\n"), std::string::npos) << out;
    // The game's own report of the headset, as the scripts read it.
    const std::string reply = run.send(R"({"cmd": "vr"})");
    EXPECT_NE(reply.find(R"("active":true)"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"("simulated":false)"), std::string::npos) << reply;
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(xr.standard_error(), c.err);
    EXPECT_EQ(xr.validation(), "");
  }
}

TEST_F(VrWindow, TheSessionEndsInOrderWhenTheRuntimeStopsItOrTheWindowCloses) {
  for (const bool runtime_stops : {true, false}) {
    SCOPED_TRACE(runtime_stops ? "the runtime stops it" : "the window closes");
    xr.fresh();
    xr.script("{}");
    WindowGame run;
    HV_START_WINDOW_GAME(run, game, xr.extras());
    ASSERT_NE(run.output_until(std::regex("VR session started\n")).find("VR session started"), std::string::npos);
    ASSERT_TRUE(xr.logged("event FOCUSED"));
    if (runtime_stops) {
      xr.script(R"({"stop": true})");
      const std::string out = run.output_until(std::regex("VR session ended; the window keeps running\n"));
      EXPECT_NE(out.find("VR session paused\nVR session ended; the window keeps running\n"), std::string::npos)
          << out;
      ASSERT_TRUE(xr.logged("xrDestroyInstance"));
      EXPECT_EQ(vr_status(run, "No headset"), "as wanted");
      // The window runs on from its own camera.
      expect_flat_view(run);
      const std::vector<std::string> log = xr.log();
      EXPECT_NE(std::find(log.begin(), log.end(), "xrEndSession"), log.end());
    }
    EXPECT_EQ(run.quit(), 0);
    EXPECT_EQ(from_first(xr.log(), "xrDestroySpace hand"), kTearDown);
    EXPECT_EQ(xr.standard_error(), "");
    EXPECT_EQ(xr.validation(), "");
  }
}

}  // namespace
}  // namespace hv::shell
