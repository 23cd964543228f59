/*
 * Turns the measured memory, processors and GPU into a quality tier and the rendering budgets of
 * that tier. Hardware facts are gathered first, pick_quality then chooses a row of the budget
 * table, and set_gpu_info stores the result in a process-wide slot. Readers take a copy of that
 * slot under a shared lock, so a later change does not touch what they hold.
 */
#include "render/gpu/quality.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>

namespace hv::render {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Indexed by the tier's number, like the budget rows: the order here must stay that of the
// enumerators.
constexpr std::array<std::string_view, 4> kTierNames = {"low", "medium", "high", "ultra"};

struct TierBudgets {
  std::uint32_t msaa;
  std::uint32_t shadow_size;
  std::uint32_t texture_limit;
  std::uint64_t uploads_per_frame;
  float view_scale;
};

// The only source of the budgets, one row per tier.
constexpr std::array<TierBudgets, 4> kTierBudgets = {{
    {1, 1024, 1024, 16 * kMiB, 0.5f},
    {2, 2048, 2048, 32 * kMiB, 0.75f},
    {4, 2048, 4096, 64 * kMiB, 1.0f},
    {4, 2048, 8192, 128 * kMiB, 1.0f},
}};

QualityTier automatic_tier(const HardwareInfo& h) {
  if (!h.gpu) return QualityTier::High;
  switch (h.gpu->kind) {
    case GpuKind::Discrete: {
      // The integer divisions make whole-step thresholds: Ultra from 12 GiB, High from 8, Medium
      // from 4. For 10 GiB, 10 / 4 gives 2, which is not above 2, and 10 / 8 gives 1, so the tier
      // is High.
      const std::uint64_t vram = h.gpu->vram;
      if (vram / (std::uint64_t{1} << 32) > 2) return QualityTier::Ultra;
      if (vram / (std::uint64_t{1} << 33) >= 1) return QualityTier::High;
      if (vram / (std::uint64_t{1} << 32) >= 1) return QualityTier::Medium;
      return QualityTier::Low;
    }
    case GpuKind::Integrated:
      return h.ram_known && h.ram_total >= 16 * kGiB ? QualityTier::Medium : QualityTier::Low;
    default:
      return QualityTier::Low;
  }
}

std::shared_mutex g_gpu_info_mutex;
std::optional<GpuInfo> g_gpu_info;

}  // namespace

// The mask keeps the index within the four names whatever number the tier holds.
std::string_view quality_tier_name(QualityTier tier) { return kTierNames[static_cast<std::size_t>(tier) & 3]; }

std::optional<QualityTier> quality_tier_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kTierNames.size(); ++i)
    if (kTierNames[i] == name) return static_cast<QualityTier>(i);
  return std::nullopt;
}

HardwareInfo hardware_info_from(std::optional<SystemMemory> memory, std::uint64_t processors,
                                std::optional<GpuSummary> gpu) {
  HardwareInfo h;
  if (memory && memory->total > 0) {
    h.ram_known = true;
    h.ram_total = memory->total;
    h.ram_available = memory->available;
  }
  h.processors = processors > 0 ? processors : 4;
  h.gpu = std::move(gpu);
  return h;
}

HardwareInfo gather_hardware_info(std::optional<GpuSummary> gpu) {
  return hardware_info_from(system_memory(), logical_processors(), std::move(gpu));
}

GpuInfo pick_quality(const HardwareInfo& hardware, std::optional<QualityTier> requested,
                     std::optional<std::uint32_t> msaa) {
  GpuInfo out;
  out.hardware = hardware;
  out.forced = requested.has_value();
  QualityTier tier = requested.value_or(automatic_tier(hardware));
  // Memory can only lower an automatic tier, never a requested one. A discrete GPU with 12 GiB
  // starts at Ultra, but with 12 GiB of RAM it ends at Medium, and with 6 GiB at Low. Unknown
  // memory leaves the GPU's tier as it is.
  if (!requested && hardware.ram_known) {
    if (hardware.ram_total < 8 * kGiB)
      tier = QualityTier::Low;
    else if (hardware.ram_total < 16 * kGiB)
      tier = std::min(tier, QualityTier::Medium);
  }
  const TierBudgets& row = kTierBudgets[static_cast<std::size_t>(tier)];
  out.tier = tier;
  out.msaa = msaa.value_or(row.msaa);
  out.shadow_size = row.shadow_size;
  out.texture_limit = row.texture_limit;
  out.uploads_per_frame = row.uploads_per_frame;
  out.view_scale = row.view_scale;
  return out;
}

void set_gpu_info(const GpuInfo& info) {
  std::unique_lock lock(g_gpu_info_mutex);
  g_gpu_info = info;
}

std::optional<GpuInfo> gpu_info() {
  std::shared_lock lock(g_gpu_info_mutex);
  return g_gpu_info;
}

void reset_gpu_info_for_tests() {
  std::unique_lock lock(g_gpu_info_mutex);
  g_gpu_info.reset();
}

}  // namespace hv::render
