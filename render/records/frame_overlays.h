#pragma once
// What the layers above the renderer draw over a frame's scene, handed to
// the scene's preparation beside the culled draw list: the window fills the
// collision shapes of the collision view, the editor its own lines. The
// editor's gizmo, selection markers and brush outline are drawn by the UI
// pass over the picture, so they need nothing here.

#include <vector>

#include "render/records/scene_records.h"

namespace hv::render {

struct FrameOverlays {
  std::vector<LineVertex> lines;  // in world space, two points a line

  // Empties the lists, keeping their storage.
  void clear() { lines.clear(); }
  bool operator==(const FrameOverlays&) const = default;
};

}  // namespace hv::render
