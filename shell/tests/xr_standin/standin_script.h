#pragma once
// What a test tells the stand-in runtime, and what it writes back. The test
// names a folder in HV_XR_STANDIN; the runtime reads script.json there
// (again whenever it changes, so a test can move the hands or ask it to
// stop while the game runs) and appends to calls.log there: the calls the
// engine made in order, each per-frame call only the first time it reads
// the same, and every refusal with its reason. Eye pictures asked for go
// to eye0.rgba and eye1.rgba: width, height and Vulkan format as three
// little-endian 32-bit numbers, then the pixels as the image holds them.

#include <openxr/openxr.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hv::xr_standin {

struct HandScript {
  bool tracked = true;
  XrVector3f position{0, 1, -0.3f};          // in the stage space
  XrQuaternionf orientation{0, 0, 0, 1};
  float trigger = 0;
  XrVector2f stick{0, 0};
};

struct ViewScript {
  uint32_t width = 160, height = 120;
};

struct Script {
  bool vulkan = true;    // offers XR_KHR_vulkan_enable
  bool headset = true;   // a head-mounted display is there
  bool stage = true;     // a STAGE space is offered
  bool visible = true;   // a begun session becomes visible and focused
  // Calls refused with the given result, by function name.
  std::map<std::string, XrResult> refuse;
  // The runtime checks that the first of each list was enabled.
  std::string instance_extensions = "VK_KHR_external_memory_capabilities VK_KHR_get_physical_device_properties2";
  std::string device_extensions = "VK_KHR_external_memory VK_KHR_external_memory_fd";
  std::vector<int64_t> formats{50 /* B8G8R8A8_SRGB */, 43 /* R8G8B8A8_SRGB */};
  std::vector<ViewScript> views{ViewScript{}, ViewScript{}};
  // Left, right, up, down, radians.
  std::array<float, 4> fov{-0.7853982f, 0.7853982f, 0.7853982f, -0.7853982f};
  float ipd = 0.064f;          // metres between the eyes
  float eye_height = 1.7f;     // above the stage floor
  // The controller families it takes suggestions for, the first one taken
  // being the one bound.
  std::vector<std::string> profiles{"/interaction_profiles/oculus/touch_controller",
                                    "/interaction_profiles/valve/index_controller",
                                    "/interaction_profiles/khr/simple_controller"};
  std::array<HandScript, 2> hands;
  bool stop = false;       // asks the session to stop, then to exit
  uint64_t capture = 0;    // a new number: the next frame's eyes are written out
};

// The folder the test named, if any.
std::optional<std::filesystem::path> script_folder();

// Reads script.json when it changed since the last read (defaults without
// one); true when it did.
bool refresh_script(Script& script);

// One line to calls.log.
void log_line(const std::string& line);
// Whether what a per-frame call would log (`key`) differs from its last;
// `call` names the call by its place, a string literal.
bool frame_key_changed(const char* call, uint64_t key);
// A per-frame call's line, made and written only when it says something new:
// the frames stay cheap.
template <class Line>
void log_frame_line(const char* call, uint64_t key, Line line) {
  if (frame_key_changed(call, key)) log_line(line());
}

// Writes an eye's picture beside the script, whole or not at all.
void write_eye(size_t eye, uint32_t width, uint32_t height, uint32_t format, const std::vector<uint8_t>& pixels);

}  // namespace hv::xr_standin
