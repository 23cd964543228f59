/*
 * Filters the listed GPUs and ranks those that remain, working only on the facts passed in.
 * choose_device puts each device through the pin, version, extension and queue-family tests, then
 * keeps the one with the highest key. The required features are tested on that winner alone, so a
 * lack there fails the whole choice instead of moving on to the runner-up.
 */
#include "render/gpu/device_choice.h"

#include <algorithm>
#include <tuple>

namespace hv::render {

ApiVersion ApiVersion::unpack(uint32_t packed) {
  // Major starts at bit 22, minor has ten bits and patch twelve: 0x403000 gives 1, 3, 0. The top
  // three bits, Vulkan's variant, are dropped.
  return ApiVersion{(packed >> 22) & 0x7Fu, (packed >> 12) & 0x3FFu, packed & 0xFFFu};
}

bool supports_extensions(const std::set<std::string>& required, const std::set<std::string>& supported) {
  // std::includes needs both ranges sorted alike, which std::set ensures; an empty requirement
  // passes.
  return std::includes(supported.begin(), supported.end(), required.begin(), required.end());
}

std::optional<uint32_t> pick_queue_family(bool has_surface, const std::vector<QueueFamilyFacts>& families) {
  for (size_t i = 0; i < families.size(); ++i) {
    if (families[i].graphics && (!has_surface || families[i].can_present)) return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

// The enum's own numbers cannot serve as the rank: Cpu is 3 but ranks 0, Other is 4 but ranks 1.
int gpu_kind_rank(GpuKind kind) {
  switch (kind) {
    case GpuKind::Discrete: return 4;
    case GpuKind::Integrated: return 3;
    case GpuKind::Virtual: return 2;
    case GpuKind::Other: return 1;
    case GpuKind::Cpu: return 0;
  }
  return 0;
}

RenderResult<DeviceChoice> choose_device(const std::vector<DeviceFacts>& devices, std::optional<uint64_t> pinned,
                                         const std::set<std::string>& required_extensions, bool has_surface) {
  auto key = [](const GpuSummary& s) {
    // Compared left to right, so a discrete GPU on 1.3 beats an integrated one on 1.4 whatever
    // their memory.
    return std::make_tuple(gpu_kind_rank(s.kind), s.api.major, s.api.minor, s.api.patch, s.vram);
  };
  std::optional<DeviceChoice> best;
  for (size_t i = 0; i < devices.size(); ++i) {
    const DeviceFacts& d = devices[i];
    if (pinned && d.id != *pinned) continue;
    if (d.summary.api < ApiVersion{1, 3, 0}) continue;
    if (!supports_extensions(required_extensions, d.extensions)) continue;
    const auto family = pick_queue_family(has_surface, d.families);
    if (!family) continue;
    // Equal keys: the later device wins.
    if (!best || key(d.summary) >= key(devices[best->index].summary)) best = DeviceChoice{i, *family};
  }
  if (!best) return render_fail(RenderErrorKind::NoUsableGpu, "no Vulkan 1.3 GPU with the needed features");
  const DeviceFacts& chosen = devices[best->index];
  if (!chosen.features.dynamic_rendering || !chosen.features.robust_buffer_access ||
      !chosen.features.synchronization2)
    return render_fail(RenderErrorKind::NoUsableGpu,
                       chosen.summary.name + " lacks robust buffer access or dynamic rendering");
  return *best;
}

}  // namespace hv::render
