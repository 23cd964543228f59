#pragma once
// The `profile` command's reply: the render side from the window's last
// status, the simulation's tick timings, the world's size, the network, the
// process's memory, the hardware block and the thread pools. The command
// router answers `profile` with it before any table.

#include <optional>

#include "engine/commands/dispatch.h"
#include "engine/sim/sim_stats.h"
#include "json/value/value.h"
#include "platform/os/system_info.h"

namespace hv::engine {

class Engine;

// A value rounded to hundredths after widening to double (half away from
// zero); null when not finite.
json::Value two_decimals(float value);

// The reply, with the process's memory as measured (nothing: both null).
json::Value profile_report(const Engine& engine, const FrameInfo& status, const SimStats& ticks,
                           const std::optional<ProcessMemory>& memory);

}  // namespace hv::engine
