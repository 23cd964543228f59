/*
 * Casts a ray through the press with the seen frame's own pick, then changes the selection before
 * asking for its values.
 */
#include "editor/queries/world_pick.h"

#include "editor/queries/scene_queries.h"
#include "shell/app/editor_link.h"

namespace hv::editor {

void pick_world(EditorState& s, const shell::SeenFrame& seen, float px, float py, bool adds) {
  if (!s.editing || !seen.pick) return;
  if (s.view == EditorView::Scene && s.terrain_tool_active && s.project_has_terrain) return;
  const Vec3f dir = pick_direction(seen.camera, s.window_rect, px, py);
  const std::optional<uint64_t> hit = seen.pick(seen.camera.position, as_vec3(dir));
  if (hit && adds)
    s.toggle_selected(*hit);
  else if (hit)
    s.select_entity(true, *hit);
  else if (!adds)
    s.select_entity(false, 0);
  // Sends nothing when no entity is selected or the same entity's question is still on its way.
  send_selection_query(s);
}

}  // namespace hv::editor
