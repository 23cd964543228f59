#pragma once
// The navigation settings of a project (nav.json): how finely the grid
// samples the world, the size of the agents it is built for, how far they
// climb and drop, the scanned height range, how far path ends snap, how big
// one search may grow, and the per-tick time allowances.

#include <cstdint>
#include <string_view>

#include "engine/nav/nav_error.h"
#include "json/read/form.h"

namespace hv::engine {

struct NavSettings {
  float cell_size = 0.5f;        // metres, side of one cell on the ground plane
  uint32_t tile_cells = 16;      // cells along each side of a tile
  float agent_radius = 0.4f;     // metres
  float agent_height = 1.8f;     // metres of free space above a surface
  float max_slope = 45;          // degrees from the horizontal
  float max_step = 0.4f;         // metres of rise between neighbouring cells
  float max_drop = 2.0f;         // metres of fall between neighbouring cells
  float build_budget_ms = 3.0f;  // tile building per tick
  float plan_budget_ms = 2.0f;   // path planning per tick
  uint32_t max_layers = 4;       // walkable surfaces kept per cell column
  float ceiling = 120;           // height where the downward scan starts
  float bottom = -50;            // lowest height the scan reaches
  float snap_radius = 2.0f;      // metres searched around a path's ends
  uint32_t node_cap = 8000;      // most nodes one search expands

  // Not-a-number differs from itself, so such settings always count as new.
  bool operator==(const NavSettings&) const = default;
};

json::Form<NavSettings> json_form(json::Tag<NavSettings>);

// The settings of a nav.json text (an object of keys, or an array in key
// order), checked in a fixed order. Every failure names `file`: the JSON
// reader's message with its place, or "nav setting <key>: <message>".
NavResult<NavSettings> read_nav_settings(std::string_view file, std::string_view text);

// The first failing check of the settings, as NavError::Setting.
NavResult<void> check_nav_settings(const NavSettings& s);

}  // namespace hv::engine
