#pragma once
// The hardware block of the profiler, the stats report and `info`: the GPU,
// the machine's memory and processors, and the quality budgets.

#include "json/value/value.h"
#include "render/gpu/quality.h"

namespace hv::render {

// The block of one description.
json::Value hardware_block(const GpuInfo& info);
// The block of the published description; null while none is published.
json::Value hardware_report();

// "Discrete GPU", "Integrated GPU", "Virtual GPU", "Software (CPU)" or "Other".
std::string_view gpu_kind_name(GpuKind kind);

}  // namespace hv::render
