#pragma once
// Which physical device the renderer uses: the candidates and their ranking,
// over plain facts gathered from Vulkan so that every rule can be tried on
// made-up device lists.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "render/gpu/render_error.h"

namespace hv::render {

enum class GpuKind : uint8_t { Discrete = 0, Integrated = 1, Virtual = 2, Cpu = 3, Other = 4 };

struct ApiVersion {
  uint32_t major = 0, minor = 0, patch = 0;

  static ApiVersion unpack(uint32_t packed);
  auto operator<=>(const ApiVersion&) const = default;
};

struct GpuSummary {
  std::string name;
  GpuKind kind = GpuKind::Other;
  ApiVersion api;
  uint64_t vram = 0;  // bytes of the largest device-local heap

  bool operator==(const GpuSummary&) const = default;
};

struct QueueFamilyFacts {
  bool graphics = false;
  bool can_present = false;  // to the request's surface; false when the query failed
};

struct RequiredFeatures {
  bool dynamic_rendering = false, robust_buffer_access = false, synchronization2 = false;
};

// What device choice reads of one physical device.
struct DeviceFacts {
  uint64_t id = 0;  // the physical device's handle
  GpuSummary summary;
  std::set<std::string> extensions;
  std::vector<QueueFamilyFacts> families;
  RequiredFeatures features;
};

struct DeviceChoice {
  size_t index = 0;  // into the list
  uint32_t queue_family = 0;
};

bool supports_extensions(const std::set<std::string>& required, const std::set<std::string>& supported);

// The first family with graphics and, when there is a surface, presentation to it.
std::optional<uint32_t> pick_queue_family(bool has_surface, const std::vector<QueueFamilyFacts>& families);

// Rank of a kind in the choice: discrete first, CPU last.
int gpu_kind_rank(GpuKind kind);

// The best candidate of the list in Vulkan's order, checked for the three
// features the renderer cannot do without.
RenderResult<DeviceChoice> choose_device(const std::vector<DeviceFacts>& devices, std::optional<uint64_t> pinned,
                                         const std::set<std::string>& required_extensions, bool has_surface);

}  // namespace hv::render
