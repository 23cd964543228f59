#pragma once
// The sky command (time of day and weather) and the particles command
// (counts and one-shots).

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

// With time, paused or weather (and seconds, the blend's length) it sets
// them first, in that order, each taking effect even when a later one
// fails; then reports the clock, sun and moon, exposure and weather.
Result<json::Value> run_sky_command(Engine& engine, const json::Value& args);

// With emit (and at, the origin by default) it fires a one-shot there
// first; then reports the particle counts.
Result<json::Value> run_particles_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
