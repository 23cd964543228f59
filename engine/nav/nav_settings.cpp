/*
 * Turns nav.json text into checked settings and words navigation errors. Reading goes through the
 * JSON form first and the range checks second, and a failure of either comes back as a file error.
 * A failed check is turned into text before it is wrapped, so a bad layer count in nav.json reads
 * "nav.json: nav setting max_layers: must be 1 to 4".
 */
#include "engine/nav/nav_settings.h"

#include <cmath>
#include <string>

#include "engine/math/scalar.h"
#include "json/read/read.h"
#include "json/text/numbers.h"

namespace hv::engine {

json::Form<NavSettings> json_form(json::Tag<NavSettings>) {
  // Built once, on the first call. The order of the entries is also the order of values in the
  // array form of the file, so a key inserted in the middle shifts the meaning of existing arrays.
  static const auto form = json::record<NavSettings>("NavSettings", {
      {"cell_size", &NavSettings::cell_size},
      {"tile_cells", &NavSettings::tile_cells},
      {"agent_radius", &NavSettings::agent_radius},
      {"agent_height", &NavSettings::agent_height},
      {"max_slope", &NavSettings::max_slope},
      {"max_step", &NavSettings::max_step},
      {"max_drop", &NavSettings::max_drop},
      {"build_budget_ms", &NavSettings::build_budget_ms},
      {"plan_budget_ms", &NavSettings::plan_budget_ms},
      {"max_layers", &NavSettings::max_layers},
      {"ceiling", &NavSettings::ceiling},
      {"bottom", &NavSettings::bottom},
      {"snap_radius", &NavSettings::snap_radius},
      {"node_cap", &NavSettings::node_cap},
  });
  return form;
}

NavResult<void> check_nav_settings(const NavSettings& s) {
  auto bad = [](const char* key, const char* message) { return nav_fail(NavError::setting(key, message)); };
  // Written as a negated range, so NaN fails too.
  if (!(std::isfinite(s.cell_size) && s.cell_size >= 0.05f && s.cell_size <= 10)) {
    return bad("cell_size", "must be 0.05 to 10 meters");
  }
  if (s.tile_cells < 4 || s.tile_cells > 64) return bad("tile_cells", "must be 4 to 64");
  if (!non_negative(s.agent_radius)) return bad("agent_radius", "must be 0 or more");
  // Relies on the cell size having passed above: with 0.5 m cells the radius may reach 2 m.
  if (s.agent_radius > 4 * s.cell_size) return bad("agent_radius", "can be at most 4 cells");
  if (!(std::isfinite(s.agent_height) && s.agent_height >= 2 * s.agent_radius)) {
    return bad("agent_height", "must be at least twice the radius");
  }
  if (!(std::isfinite(s.max_slope) && s.max_slope >= 0 && s.max_slope < 90)) {
    return bad("max_slope", "must be 0 to under 90 degrees");
  }
  if (!non_negative(s.max_step)) return bad("max_step", "must be 0 or more");
  if (!non_negative(s.max_drop)) return bad("max_drop", "must be 0 or more");
  if (!non_negative(s.build_budget_ms)) return bad("build_budget_ms", "must be 0 or more");
  if (!non_negative(s.plan_budget_ms)) return bad("plan_budget_ms", "must be 0 or more");
  // The path search reserves four slots per cell and packs the layer into two bits, so raising
  // this limit means changing both.
  if (s.max_layers < 1 || s.max_layers > 4) return bad("max_layers", "must be 1 to 4");
  // Equal heights fail as well, since the scan needs a range to cover.
  if (!(std::isfinite(s.ceiling) && std::isfinite(s.bottom) && s.ceiling > s.bottom)) {
    return bad("ceiling", "must be above bottom");
  }
  if (!non_negative(s.snap_radius)) return bad("snap_radius", "must be 0 or more");
  if (s.node_cap < 16) return bad("node_cap", "must be at least 16");
  return {};
}

NavResult<NavSettings> read_nav_settings(std::string_view file, std::string_view text) {
  Result<NavSettings> read = json::read_text<NavSettings>(text);
  if (!read) return nav_fail(NavError::file(std::string(file), std::move(read.error().message)));
  if (NavResult<void> checked = check_nav_settings(*read); !checked) {
    return nav_fail(NavError::file(std::string(file), checked.error().text()));
  }
  return *read;
}

std::string NavError::text() const {
  switch (kind) {
    case Kind::File: return first + ": " + second;
    case Kind::Setting: return "nav setting " + first + ": " + second;
    case Kind::Building:
      return "navigation tiles are still building (" + std::to_string(pending) + " pending); ask again next tick";
    case Kind::NoWalkable: {
      char buf[160];
      // Even three floats of the largest magnitude fit: 43 characters each, plus brackets,
      // separators and the terminator, make 136.
      std::snprintf(buf, sizeof buf, "[%.2f, %.2f, %.2f]", double{point.x}, double{point.y}, double{point.z});
      return "no walkable ground within " + json::format_plain(radius) + " m of " + buf;
    }
    case Kind::Other: return first;
  }
  // Reached only when `kind` holds none of the listed values.
  return first;
}

}  // namespace hv::engine
