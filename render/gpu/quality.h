#pragma once
// The machine as measured once at start-up and the quality tier that fixes
// the rendering budgets. The chosen GpuInfo is published process-wide: the
// renderers and the shell size their work from it, the profiler and the
// stats report show it, and the game loader sizes its texture memory from it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/os/system_info.h"
#include "render/gpu/device_choice.h"

namespace hv::render {

enum class QualityTier : std::uint8_t { Low = 0, Medium = 1, High = 2, Ultra = 3 };

// "low", "medium", "high", "ultra": the names a tier is shown and read by.
std::string_view quality_tier_name(QualityTier tier);
std::optional<QualityTier> quality_tier_from_name(std::string_view name);

struct HardwareInfo {
  bool ram_known = false;         // the memory query answered with a total above 0
  std::uint64_t ram_total = 0;    // bytes; meaningful only when ram_known
  std::uint64_t ram_available = 0;
  std::optional<GpuSummary> gpu;  // the chosen GPU
  std::uint64_t processors = 4;   // 4 when the system reports 0

  bool operator==(const HardwareInfo&) const = default;
};

// From what the system answered.
HardwareInfo hardware_info_from(std::optional<SystemMemory> memory, std::uint64_t processors,
                                std::optional<GpuSummary> gpu);
// This machine, with the given GPU.
HardwareInfo gather_hardware_info(std::optional<GpuSummary> gpu);

struct GpuInfo {
  HardwareInfo hardware;
  std::uint64_t uploads_per_frame = 0;  // bytes of texture and mesh uploads a frame
  std::uint32_t msaa = 1;               // scene sample count
  std::uint32_t shadow_size = 1024;     // texels a side of a shadow map
  std::uint32_t texture_limit = 1024;   // largest texture side kept
  float view_scale = 1;                 // factor on view distances
  QualityTier tier = QualityTier::Low;
  bool forced = false;                  // the user chose the tier

  bool operator==(const GpuInfo&) const = default;
};

// The tier asked for (forced), or one picked from the GPU and the memory,
// with the budgets of its row; an MSAA count replaces the row's.
GpuInfo pick_quality(const HardwareInfo& hardware, std::optional<QualityTier> requested,
                     std::optional<std::uint32_t> msaa);

// The process-wide description: set once the device exists, read by any
// thread; nothing until set.
void set_gpu_info(const GpuInfo& info);
std::optional<GpuInfo> gpu_info();

// For tests: empties the slot again, as before the first set_gpu_info.
void reset_gpu_info_for_tests();

}  // namespace hv::render
