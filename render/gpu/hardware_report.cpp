/*
 * Turns a GpuInfo into the JSON object that reports show: hardware_report fetches the published
 * description and hands it to hardware_block, which nests the budgets inside the outer object. A
 * value that is not known becomes a JSON null under its key, so the set of keys stays the same.
 */
#include "render/gpu/hardware_report.h"

#include <cmath>
#include <optional>

namespace hv::render {

namespace {

// Bytes as GiB with one decimal, halves away from zero.
json::Value gib_tenths(std::uint64_t bytes) {
  const double gib = static_cast<double>(bytes) / static_cast<double>(std::uint64_t{1} << 30);
  // Scaling by ten before rounding keeps one decimal: 16,700,000,000 bytes are about 15.553 GiB,
  // 155.53 rounds to 156 and gives 15.6.
  return json::Value(std::round(gib * 10) / 10);
}

}  // namespace

std::string_view gpu_kind_name(GpuKind kind) {
  switch (kind) {
    case GpuKind::Discrete: return "Discrete GPU";
    case GpuKind::Integrated: return "Integrated GPU";
    case GpuKind::Virtual: return "Virtual GPU";
    case GpuKind::Cpu: return "Software (CPU)";
    case GpuKind::Other: break;
  }
  return "Other";
}

json::Value hardware_block(const GpuInfo& info) {
  const HardwareInfo& h = info.hardware;
  json::Value budgets = json::Value::object();
  budgets.set("msaa", info.msaa);
  budgets.set("shadow_size", info.shadow_size);
  budgets.set("texture_max", info.texture_limit);
  // The shift rounds down to whole MiB, so a budget below 1 MiB shows as 0.
  budgets.set("upload_mb_per_frame", info.uploads_per_frame >> 20);
  // JSON cannot express infinity or NaN, so such a scale becomes null.
  budgets.set("view_scale", std::isfinite(info.view_scale) ? json::Value(info.view_scale) : json::Value());

  json::Value out = json::Value::object();
  out.set("budgets", std::move(budgets));
  out.set("cores", h.processors);
  out.set("gpu", h.gpu ? json::Value(h.gpu->name) : json::Value());
  out.set("gpu_kind", h.gpu ? json::Value(gpu_kind_name(h.gpu->kind)) : json::Value());
  out.set("ram_gb", h.ram_known ? gib_tenths(h.ram_total) : json::Value());
  out.set("ram_free_gb", h.ram_known ? gib_tenths(h.ram_available) : json::Value());
  out.set("tier", quality_tier_name(info.tier));
  out.set("tier_forced", info.forced);
  out.set("vram_gb", h.gpu ? gib_tenths(h.gpu->vram) : json::Value());
  return out;
}

json::Value hardware_report() {
  const std::optional<GpuInfo> info = gpu_info();
  return info ? hardware_block(*info) : json::Value();
}

}  // namespace hv::render
