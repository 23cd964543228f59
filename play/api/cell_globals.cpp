// The open-world cells as scripts read them: the cell of a position, whether
// a cell has fully loaded, and the cells that finished loading or left last
// tick. The game refreshes what they read every tick before the scripts run.

#include <cstdint>

#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/cells/cell_geometry.h"

namespace hv::play::api {
namespace {

VmResult<int> g_cell_of(Call& c) {
  VmResult<engine::Vec3> pos = read_vec3(c, 1);
  if (!pos) return std::unexpected(pos.error());
  const std::optional<float> size = script_state(c.vm()).read()->cell_size;
  if (!size) return luau::vm_fail("cell_of: the scene has no \"cells\" setting");
  const CellKey cell = cell_of(pos->x, pos->z, *size);
  json::Value out = json::Value::object();
  out.set("x", cell.x);
  out.set("z", cell.z);
  return push_json(c, out);
}

VmResult<int> g_cell_loaded(Call& c) {
  VmResult<int64_t> x = read_integer(c, 1);
  if (!x) return std::unexpected(x.error());
  VmResult<int64_t> z = read_integer(c, 2);
  if (!z) return std::unexpected(z.error());
  const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  bool loaded = false;
  if (fits(*x) && fits(*z))
    loaded = script_state(c.vm()).read()->loaded_cells.contains({static_cast<int32_t>(*x), static_cast<int32_t>(*z)});
  return push_bool(c, loaded);
}

VmResult<int> g_cell_events(Call& c) {
  json::Value out = json::Value::array();
  {
    auto state = script_state(c.vm()).read();
    for (const ScriptCellEvent& e : state->cell_events) {
      json::Value event = json::Value::object();
      event.set("x", e.x);
      event.set("z", e.z);
      event.set("kind", e.loaded ? "loaded" : "unloaded");
      event.set("entities", e.entities);
      out.push_back(std::move(event));
    }
  }
  return push_json(c, out);
}

}  // namespace

void add_cell_globals(GlobalRows& globals) {
  globals.add({
      {"cell_of", "cell_of(pos) -> #{ x, z }", g_cell_of},
      {"cell_loaded", "cell_loaded(x, z) -> bool", g_cell_loaded},
      {"cell_events", "cell_events() -> Array", g_cell_events},
  });
}

}  // namespace hv::play::api
