#pragma once
// The records of the editor's view that outlive a frame: the gizmo's drag,
// the agent's and collaborators' cursors, the agent's pending picks, the
// search palette, the terrain brush's stroke and the timed queries' clocks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/state/history.h"
#include "editor/values/tidy_json.h"
#include "engine/sim/agent_request.h"

namespace hv::editor {

enum class GizmoHandleKind : int8_t { None = -1, Axis = 0, Plane = 1, Ring = 2, Centre = 3 };

struct GizmoHandle {
  GizmoHandleKind kind = GizmoHandleKind::None;
  uint8_t axis = 0;
  bool operator==(const GizmoHandle&) const = default;
};

// Another selected entity carried along by a drag, as it stood at the press.
struct DragGroupMember {
  uint64_t id = 0;
  Vec3f position{}, rotation{}, scale{1, 1, 1};
};

struct GizmoDrag {
  GizmoHandle handle;
  Vec3f start_position{}, start_rotation{}, start_scale{1, 1, 1};
  Vec3f pivot{};
  std::array<Vec3f, 3> axes{};
  float length = 1;  // the handle length at the press
  float start_axis = 0;
  Vec3f start_plane{};
  float total_angle = 0, last_angle = 0;
  float start_distance = 0;
  uint8_t mode = 0;
  // Where the press was made: nothing changes until the pointer leaves it,
  // so a click on a handle moves nothing whatever the camera did meanwhile.
  std::array<float, 2> press_point{};
  bool moved = false;
};

// Where a remote cursor points: a window point as fractions, a world point or nothing.
enum class CursorTargetKind : uint8_t { Window = 0, World = 1, None = 2 };
struct CursorTarget {
  CursorTargetKind kind = CursorTargetKind::None;
  std::array<float, 3> at{};
  bool operator==(const CursorTarget&) const = default;
};

struct RemoteCursor {
  std::string owner;  // "agent", or "peer:" and the member id
  std::string label;
  CursorTarget target, previous;
  EditorClock::time_point changed{};
  uint8_t shape = 0;
};

inline constexpr std::array<std::string_view, 8> kCursorToolNames = {"arrow",  "select", "move",   "rotate",
                                                                     "scale",  "paint",  "sculpt", "place"};

// A viewport pick or click whose raycast has not answered yet.
enum class PickMode : uint8_t { Select = 0, Toggle = 1, Look = 2 };
struct PendingPick {
  engine::OneShotReceiver<json::Value> reply;
  engine::AgentRequest request;
  json::Value answer;  // prepared: window, scene, camera, cursor, selection
  PickMode mode = PickMode::Select;
};

// The open search palette.
struct SceneSearch {
  std::string query;
  size_t selected = 0;
  bool focus = true;
};

// What the last terrain preview was sent for.
struct PreviewKey {
  std::array<float, 2> pointer{};
  Vec3f camera{}, dir{};
  bool operator==(const PreviewKey&) const = default;
};

// When the timed queries last went out.
struct QueryClocks {
  // kept_autosave: the last question whether a reload from disk kept the
  // unsaved edits in the autosave.
  EditorClock::time_point list, selection, terrain, lighting, errors, log, autosave, kept_autosave;
  std::optional<EditorClock::time_point> info;
};

enum class ShadingMode : uint8_t { Lit = 0, Lighting = 1, Wireframe = 2, Collision = 3 };

}  // namespace hv::editor
