/*
 * Puts the camera back from the selected entity along the direction given by yaw and pitch, so the
 * view angles stay.
 */
#include "editor/state/focus_action.h"

#include <algorithm>
#include <cmath>

namespace hv::editor {

std::optional<EditorAction> focus_selection_action(const EditorState& s, float yaw, float pitch) {
  if (!s.selection_snapshot) return std::nullopt;
  const Vec3f& p = s.selection_snapshot->position;
  const Vec3f& sc = s.selection_snapshot->scale;
  // The largest axis decides: scale 1 gives 4.5, and scale 0 is lifted from 2 to 3.
  const float d = std::clamp(std::max({std::fabs(sc[0]), std::fabs(sc[1]), std::fabs(sc[2])}) * 2.5f + 2, 3.0f, 400.0f);
  const CameraBasis b = camera_basis(yaw, pitch);
  json::Value args = json::Value::object();
  args.set("position", vec3_to_tidy_json({p[0] - d * b.forward[0], p[1] - d * b.forward[1], p[2] - d * b.forward[2]}));
  args.set("look_at", vec3_to_tidy_json(p));
  return action::MoveCamera{std::move(args)};
}

}  // namespace hv::editor
