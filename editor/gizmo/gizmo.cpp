/*
 * Works out where the transform handles lie on screen, which one the pointer is on, and how
 * dragging it changes the selected entity and the group selected with it. gizmo_view builds the
 * geometry from the selection's snapshot and a camera, and the hit test works on that. gizmo_press
 * records the pose, axes and handle length in s.gizmo_drag; while that is set, gizmo_drag_step
 * computes new poses from the record and queues actions. Release keeps the last edit, and Escape
 * queues a CancelDrag with the starting pose.
 */
#include "editor/gizmo/gizmo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/rotation.h"
#include "engine/physics/pose_math.h"

namespace hv::editor {

namespace {

using engine::Vec3;

float gizmo_screen_distance(const ScreenPoint& a, const ScreenPoint& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Projects p onto the segment and clamps to its ends. For the segment (0, 0) to (10, 0), the point
// (5, 3) is 3 away, and (13, 4) is measured to the end and is 5 away. A segment of nearly no
// length, as when an axis points at the camera, counts as the point a.
float gizmo_distance_to_segment(const ScreenPoint& p, const ScreenPoint& a, const ScreenPoint& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len2 = dx * dx + dy * dy;
  const float t = len2 < 1e-6f ? 0.0f : std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0f, 1.0f);
  return gizmo_screen_distance(p, {a[0] + dx * t, a[1] + dy * t});
}

// To the nearest multiple of `step`, halves away from zero.
float gizmo_snapped(float value, float step) { return std::round(value / step) * step; }

// The axis parameter of the point of the line (pivot, a) nearest the ray;
// none when the ray runs along the axis.
std::optional<float> gizmo_axis_parameter(const Vec3& pivot, const Vec3& a, const Ray& ray) {
  const Vec3 d = as_vec3(ray.dir), w = as_vec3(ray.origin) - pivot;
  const float k = dot(a, d);
  // With a and d of unit length, k is the cosine of the angle between them and 1 - k * k its
  // squared sine. Below about half a degree the nearest point would jump wildly with tiny pointer
  // moves, and the division would approach zero.
  if (1 - k * k < 1e-4f) return std::nullopt;
  return (dot(a, w) - k * dot(d, w)) / (1 - k * k);
}

// Where the ray meets the plane through `pivot` with normal `n`, ahead of its origin.
std::optional<Vec3> gizmo_plane_hit(const Vec3& pivot, const Vec3& n, const Ray& ray) {
  const Vec3 d = as_vec3(ray.dir), o = as_vec3(ray.origin);
  const float dn = dot(d, n);
  // A plane seen edge-on is met too far away to be useful, or not at all.
  if (std::fabs(dn) < 1e-4f) return std::nullopt;
  const float t = dot(n, pivot - o) / dn;
  // Written as a negation so that a NaN is refused along with hits behind the origin.
  if (!(t > 0)) return std::nullopt;
  return o + d * t;
}

std::optional<float> gizmo_axis_distance(const GizmoView& view, const ScreenPoint& pivot, int axis, float length,
                                   const ScreenPoint& pointer) {
  const std::optional<ScreenPoint> tip = project_to_screen(view, as_vec3f(as_vec3(view.pivot) + as_vec3(view.axes[axis]) * length));
  if (!tip) return std::nullopt;
  return gizmo_distance_to_segment(pointer, pivot, *tip);
}

std::optional<float> gizmo_ring_distance(const GizmoView& view, int axis, float length, const ScreenPoint& pointer) {
  const std::array<Vec3f, 65> points = ring_points(view, axis, length);
  std::array<ScreenPoint, 65> screen;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::optional<ScreenPoint> p = project_to_screen(view, points[i]);
    // One point that cannot be projected drops the whole ring from the hit test, so the distance
    // is never taken to a partly filled array.
    if (!p) return std::nullopt;
    screen[i] = *p;
  }
  float best = INFINITY;
  for (size_t i = 0; i + 1 < screen.size(); ++i) best = std::min(best, gizmo_distance_to_segment(pointer, screen[i], screen[i + 1]));
  return best;
}

// The nearest axis handle within the pick distance; lower axes win ties.
GizmoHandle gizmo_nearest_axis(const GizmoView& view, const ScreenPoint& pivot, float length, const ScreenPoint& pointer) {
  GizmoHandle best;
  float best_distance = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const std::optional<float> d = gizmo_axis_distance(view, pivot, i, length, pointer);
    // The strict comparison is what lets the lower axis keep a tie.
    if (d && *d <= kHandlePick && *d < best_distance) {
      best_distance = *d;
      best = {GizmoHandleKind::Axis, uint8_t(i)};
    }
  }
  return best;
}

// Keeps a scale factor above zero, so a drag past the pivot can't flatten or mirror the entity.
// Snapping with a step of 0.25, a factor of 0.1 rounds to 0 and is raised to 0.25; without
// snapping 0.1 stays and -0.4 becomes 0.01.
float gizmo_bounded_factor(float factor, bool snapping, float step) {
  if (snapping && step > 0) factor = gizmo_snapped(factor, step);
  return std::max(factor, snapping ? std::max(step, 0.01f) : 0.01f);
}

Vec3f gizmo_rounded_euler(engine::Quat q) {
  const std::array<float, 3> e = engine::quat_to_euler_degrees(q);
  return {e[0], e[1], e[2]};
}

// Every member's transform after the primary moved from its start to `now`.
std::vector<json::Value> gizmo_group_transforms(const EditorState& s, const GizmoDrag& d, const EntitySnapshot& now) {
  std::vector<json::Value> out;
  out.push_back(transform_to_json(s.selected_id, now.position, now.rotation, now.scale));
  // A pure move takes the short path below, where members only shift by the primary's offset.
  // Their rotation and scale are passed on as they were, without a trip through quaternions that
  // could rewrite the Euler angles.
  const bool turned = vec_differs(now.rotation, d.start_rotation) || vec_differs(now.scale, d.start_scale);
  const engine::Quat q0 = engine::quat_from_euler_degrees(d.start_rotation);
  const engine::Quat q1 = engine::quat_from_euler_degrees(now.rotation);
  // The primary's scale change for each axis. An axis that started at nearly zero keeps the ratio
  // 1 instead of dividing by it.
  Vec3 k{1, 1, 1};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(d.start_scale[i]) > 1e-6f) (&k.x)[i] = now.scale[i] / d.start_scale[i];
  for (const DragGroupMember& m : s.drag_group) {
    if (!turned) {
      const Vec3 p = as_vec3(m.position) + (as_vec3(now.position) - as_vec3(d.start_position));
      out.push_back(transform_to_json(m.id, as_vec3f(p), m.rotation, m.scale));
      continue;
    }
    // The member's offset is taken into the primary's starting frame, stretched there, and brought
    // back with the new rotation, so the group turns and scales about the primary as one body.
    // With an unrotated primary at the origin scaled by 2 on X, a member at (3, 0, 1) goes to (6,
    // 0, 1).
    const Vec3 offset = as_vec3(m.position) - as_vec3(d.start_position);
    const Vec3 local = engine::rotate(engine::quat_conj(q0), offset);
    const Vec3 p = as_vec3(now.position) + engine::rotate(q1, engine::mul(k, local));
    // The rotation that leads from the start to now; multiplied on the left, it turns each member
    // by the same amount in world space.
    const engine::Quat turn = engine::quat_mul(q1, engine::quat_conj(q0));
    const engine::Quat r = engine::quat_mul(turn, engine::quat_from_euler_degrees(m.rotation));
    out.push_back(transform_to_json(m.id, as_vec3f(p), gizmo_rounded_euler(r), as_vec3f(engine::mul(as_vec3(m.scale), k))));
  }
  return out;
}

}  // namespace

std::array<Vec3f, 3> gizmo_axes(GizmoMode mode, bool local, const Vec3f& rotation) {
  std::array<Vec3f, 3> axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Scaling uses the entity's own axes even when local is off, because scale is stored per own
  // axis and a handle along a world axis would match none of its components.
  if (mode != GizmoMode::Scale && !local) return axes;
  const engine::Quat q = engine::quat_from_euler_degrees(rotation);
  for (Vec3f& a : axes) a = as_vec3f(engine::rotate(q, as_vec3(a)));
  return axes;
}

std::optional<GizmoView> gizmo_view(const EditorState& s, const engine::Camera& camera, const ScreenRect& viewport) {
  if (!s.selection_snapshot) return std::nullopt;
  const EntitySnapshot& w = *s.selection_snapshot;
  return GizmoView{viewport, w.position, gizmo_axes(s.gizmo_mode, s.gizmo_local, w.rotation), camera};
}

// The distance along the camera's forward direction, not the straight-line distance; negative when
// the pivot is behind the camera.
float pivot_depth(const GizmoView& view) {
  const CameraBasis b = camera_basis(view.camera.yaw, view.camera.pitch);
  const Vec3 c{view.camera.position.x, view.camera.position.y, view.camera.position.z};
  return dot(as_vec3(view.pivot) - c, as_vec3(b.forward));
}

std::optional<ScreenPoint> project_to_screen(const GizmoView& view, const Vec3f& point) {
  return project_point(view.viewport, view.camera, point);
}

Ray pointer_ray(const GizmoView& view, float px, float py) {
  const Vec3 c{view.camera.position.x, view.camera.position.y, view.camera.position.z};
  return {as_vec3f(c), pick_direction(view.camera, view.viewport, px, py)};
}

// The world length that covers kGizmoPoints on screen at the pivot's depth, so the handles look
// equally large near and far. With a 90 degree fov, depth 10 and a height of 1000, the view is 20
// units high there and one point is 0.02 units. Check pivot_depth first: behind the camera the
// length comes out negative.
float handle_length(const GizmoView& view) {
  return std::tan(view.camera.fov / 2) * 2 * pivot_depth(view) / std::max(view.viewport.height(), 1.0f) * kGizmoPoints;
}

std::array<Vec3f, 65> ring_points(const GizmoView& view, int axis, float length) {
  // The next two axes in cyclic order span the ring's plane; for axis 1 they are Z and X.
  // ring_angle uses the same order, so the drawn ring and the measured angle agree.
  const Vec3 a = as_vec3(view.axes[(axis + 1) % 3]), b = as_vec3(view.axes[(axis + 2) % 3]);
  std::array<Vec3f, 65> out;
  for (int i = 0; i <= 64; ++i) {
    // The modulo makes the last point equal the first exactly, which closes the ring without a
    // rounding gap.
    const float theta = float(i % 64) / 64 * 2 * std::numbers::pi_v<float>;
    out[i] = as_vec3f(as_vec3(view.pivot) + (a * std::cos(theta) + b * std::sin(theta)) * (kRingRadius * length));
  }
  return out;
}

// The angle runs from the next axis towards the one after it, within -pi to pi, so it jumps when
// the pointer crosses the far side; gizmo_drag_step undoes that jump. There is no angle when the
// ring is edge-on or the hit lies behind the ray's origin.
std::optional<float> ring_angle(const Vec3f& pivot, const std::array<Vec3f, 3>& axes, const Ray& ray, int axis) {
  const std::optional<Vec3> hit = gizmo_plane_hit(as_vec3(pivot), as_vec3(axes[axis]), ray);
  if (!hit) return std::nullopt;
  const Vec3 q = *hit - as_vec3(pivot);
  return std::atan2(dot(q, as_vec3(axes[(axis + 2) % 3])), dot(q, as_vec3(axes[(axis + 1) % 3])));
}

GizmoHandle gizmo_hit_test(const GizmoView& view, GizmoMode mode, float px, float py) {
  // At or before the near plane the handle length and the projections mean nothing, so nothing can
  // be hit.
  if (pivot_depth(view) <= view.camera.near_distance) return {};
  const float length = handle_length(view);
  const std::optional<ScreenPoint> pivot = project_to_screen(view, view.pivot);
  if (!pivot) return {};
  const ScreenPoint pointer{px, py};
  if (mode == GizmoMode::Rotate) {
    GizmoHandle best;
    float best_distance = INFINITY;
    for (int i = 0; i < 3; ++i) {
      const std::optional<float> d = gizmo_ring_distance(view, i, length, pointer);
      if (d && *d <= kHandlePick && *d < best_distance) {
        best_distance = *d;
        best = {GizmoHandleKind::Ring, uint8_t(i)};
      }
    }
    return best;
  }
  // Tested before the axes: all three start at the pivot, so near it one of them would otherwise
  // take the press.
  if (mode == GizmoMode::Scale && gizmo_screen_distance(pointer, *pivot) <= kCentrePick) return {GizmoHandleKind::Centre, 0};
  const GizmoHandle axis = gizmo_nearest_axis(view, *pivot, length, pointer);
  // Axis handles win over the plane squares, and scaling has no plane squares at all.
  if (axis.kind != GizmoHandleKind::None || mode == GizmoMode::Scale) return axis;
  const Ray ray = pointer_ray(view, px, py);
  // The first plane that contains the pointer wins, in axis order and not by depth. The handle is
  // a square set off from the pivot, between kPlaneNear and kPlaneFar handle lengths along both of
  // the plane's axes.
  for (int i = 0; i < 3; ++i) {
    const std::optional<Vec3> hit = gizmo_plane_hit(as_vec3(view.pivot), as_vec3(view.axes[i]), ray);
    if (!hit) continue;
    const Vec3 q = *hit - as_vec3(view.pivot);
    const float u = dot(q, as_vec3(view.axes[(i + 1) % 3])), w = dot(q, as_vec3(view.axes[(i + 2) % 3]));
    const auto inside = [&](float c) { return c >= kPlaneNear * length && c <= kPlaneFar * length; };
    if (inside(u) && inside(w)) return {GizmoHandleKind::Plane, uint8_t(i)};
  }
  return {};
}

std::optional<DrawnGizmo> drawn_gizmo(const EditorState& s) {
  // gizmo_shown also establishes that the camera and the snapshot exist, which the lines below
  // dereference.
  if (!gizmo_shown(s)) return std::nullopt;
  const std::optional<GizmoView> view = gizmo_view(s, *s.view_camera, s.window_rect);
  if (!view) return std::nullopt;
  // The entity's id goes along so that gizmo_press can refuse a press on handles that were drawn
  // for another selection.
  return DrawnGizmo{*view, s.gizmo_mode, s.selection_snapshot->id};
}

// Only asks whether a press would land on a handle; it starts nothing and does not compare the
// selected entity, which gizmo_press does.
bool press_on_seen_handles(const EditorState& s, const DrawnGizmo& seen, float px, float py) {
  if (!s.editing || s.view != EditorView::Scene) return false;
  if (s.terrain_tool_active && s.project_has_terrain) return false;
  return gizmo_hit_test(seen.view, seen.mode, px, py).kind != GizmoHandleKind::None;
}

bool gizmo_press(EditorState& s, const DrawnGizmo& seen, float px, float py) {
  if (!s.editing || s.view != EditorView::Scene || s.gizmo_drag) return false;
  if (s.terrain_tool_active && s.project_has_terrain) return false;
  // The handles seen belong to the entity that is selected now, or to none.
  if (!s.selection_snapshot || !s.has_selection || s.selected_id != seen.entity) return false;
  // The press is judged against the handles as they were drawn, with their camera and mode, not
  // against what the state would give now.
  const GizmoView& view = seen.view;
  const GizmoHandle handle = gizmo_hit_test(view, seen.mode, px, py);
  if (handle.kind == GizmoHandleKind::None) return false;
  const Ray ray = pointer_ray(view, px, py);
  if (pivot_depth(view) <= view.camera.near_distance) return false;
  // Built as a local and stored only once everything has succeeded, so each return false leaves
  // the editor's state as it was.
  GizmoDrag d;
  d.handle = handle;
  d.pivot = view.pivot;
  d.axes = view.axes;
  d.length = handle_length(view);
  d.mode = uint8_t(seen.mode);
  d.press_point = {px, py};
  // Each kind of handle records the value at the press that later steps measure from: a position
  // along the axis, a point in the plane, an angle, or a distance on screen.
  switch (handle.kind) {
    case GizmoHandleKind::Axis: {
      const std::optional<float> s0 = gizmo_axis_parameter(as_vec3(d.pivot), as_vec3(d.axes[handle.axis]), ray);
      if (!s0) return false;
      d.start_axis = *s0;
      break;
    }
    case GizmoHandleKind::Plane: {
      const std::optional<Vec3> hit = gizmo_plane_hit(as_vec3(d.pivot), as_vec3(d.axes[handle.axis]), ray);
      if (!hit) return false;
      d.start_plane = as_vec3f(*hit);
      break;
    }
    case GizmoHandleKind::Ring: {
      const std::optional<float> angle = ring_angle(d.pivot, d.axes, ray, handle.axis);
      if (!angle) return false;
      d.last_angle = *angle;
      d.total_angle = 0;
      break;
    }
    case GizmoHandleKind::Centre: {
      const std::optional<ScreenPoint> pivot = project_to_screen(view, d.pivot);
      if (!pivot) return false;
      d.start_distance = gizmo_screen_distance({px, py}, *pivot);
      break;
    }
    case GizmoHandleKind::None: return false;
  }
  const EntitySnapshot& w = *s.selection_snapshot;
  d.start_position = w.position;
  d.start_rotation = w.rotation;
  d.start_scale = w.scale;
  s.gizmo_drag = d;
  s.gizmo_hover = {};
  s.drag_group.clear();
  // A selected entity without values, or whose values don't parse as a snapshot, is left out of
  // the group and stays where it is during the drag.
  for (const SelectionEntry& e : s.multi_selection) {
    if (!e.values) continue;
    if (std::optional<EntitySnapshot> m = entity_snapshot_from_json(*e.values))
      s.drag_group.push_back({e.id, m->position, m->rotation, m->scale});
  }
  // Cleared so that the first edit of this drag can't merge into the history entry before it. The
  // change count remembers where the history stood, for Escape to name in its CancelDrag.
  s.history.last_push.reset();
  s.history_mark = s.history.change_count;
  return true;
}

void gizmo_drag_step(EditorState& s, ActionQueue& actions, const GizmoInput& in) {
  if (!s.gizmo_drag) return;
  // Losing the snapshot ends a drag just as releasing the button does.
  if (!s.selection_snapshot || !in.primary_held) {
    // The last update already sent the final values.
    s.gizmo_drag.reset();
    s.drag_group.clear();
    s.history.last_push.reset();
    return;
  }
  if (in.escape_pressed) {
    // Copied because the reset on the next line destroys the drag that the starting pose is read
    // from.
    const GizmoDrag d = *s.gizmo_drag;
    s.gizmo_drag.reset();
    action::CancelDrag cancel;
    cancel.history_mark = s.history_mark;
    // The starting pose goes back into the snapshot first, as the changes to restore are worked
    // out by comparing the snapshot with the base. Without a base only the group's members are
    // restored.
    if (s.selection_base) {
      s.selection_snapshot->position = d.start_position;
      s.selection_snapshot->rotation = d.start_rotation;
      s.selection_snapshot->scale = d.start_scale;
      cancel.restore = entity_changes_json(*s.selection_base, *s.selection_snapshot);
    }
    for (const DragGroupMember& m : s.drag_group)
      cancel.members.push_back(transform_to_json(m.id, m.position, m.rotation, m.scale));
    s.drag_group.clear();
    actions.push_back(std::move(cancel));
    return;
  }
  if (!in.pointer || !s.view_camera) return;
  // While an EditEntity still waits in the queue this step is skipped. Nothing in the drag has
  // been updated yet, so the next step measures from the same references.
  if (std::any_of(actions.begin(), actions.end(),
                  [](const EditorAction& a) { return std::holds_alternative<action::EditEntity>(a); }))
    return;
  GizmoDrag& d = *s.gizmo_drag;
  // Until the pointer has moved half a point, the press counts as a click and makes no edit. Once
  // moved is set the threshold is gone, so dragging back to the start restores the starting pose.
  if (!d.moved && gizmo_screen_distance(*in.pointer, d.press_point) < 0.5f) return;
  d.moved = true;
  // The pivot and axes are those of the press, with today's camera. Using the entity's current
  // position would make the handle chase its own movement.
  const GizmoView view{s.window_rect, d.pivot, d.axes, *s.view_camera};
  const Ray ray = pointer_ray(view, (*in.pointer)[0], (*in.pointer)[1]);
  // Ctrl inverts the setting: it turns snapping on when it is off, and off when it is on.
  const bool snapping = s.snapping != in.ctrl;
  // Each step begins again from the pose at the press, so rounding doesn't build up and the parts
  // this handle doesn't touch stay exact.
  Vec3f position = d.start_position, rotation = d.start_rotation, scale = d.start_scale;
  const int i = d.handle.axis;
  const Vec3 axis = as_vec3(d.axes[i]);
  switch (d.handle.kind) {
    case GizmoHandleKind::Axis: {
      const std::optional<float> at = gizmo_axis_parameter(as_vec3(d.pivot), axis, ray);
      if (!at) return;
      float delta = *at - d.start_axis;
      if (d.mode == uint8_t(GizmoMode::Scale)) {
        // Pulling the handle outward by its own length doubles the scale: delta equal to d.length
        // gives the factor 2. The length is the one from the press, so zooming during the drag
        // doesn't change the rate.
        scale[i] = d.start_scale[i] * gizmo_bounded_factor(delta / d.length + 1, snapping, s.snap_scale);
        break;
      }
      // The distance moved is snapped, not the resulting position: from 1.3 with a step of 0.5, a
      // drag of 0.7 snaps to 0.5 and ends at 1.8.
      if (snapping && s.snap_move > 0) delta = gizmo_snapped(delta, s.snap_move);
      position = as_vec3f(as_vec3(d.start_position) + axis * delta);
      break;
    }
    case GizmoHandleKind::Plane: {
      const std::optional<Vec3> hit = gizmo_plane_hit(as_vec3(d.pivot), axis, ray);
      if (!hit) return;
      const Vec3 p = as_vec3(d.axes[(i + 1) % 3]), q = as_vec3(d.axes[(i + 2) % 3]);
      const Vec3 offset = *hit - as_vec3(d.start_plane);
      // The offset is split along the plane's two axes so that each is snapped by itself.
      float u = dot(offset, p), w = dot(offset, q);
      if (snapping && s.snap_move > 0) u = gizmo_snapped(u, s.snap_move), w = gizmo_snapped(w, s.snap_move);
      position = as_vec3f(as_vec3(d.start_position) + p * u + q * w);
      break;
    }
    case GizmoHandleKind::Ring: {
      const std::optional<float> angle = ring_angle(d.pivot, d.axes, ray, i);
      if (!angle) return;
      constexpr float pi = std::numbers::pi_v<float>;
      // The shorter way round is taken: from 170 to -170 degrees the difference is -340, which
      // becomes +20. Summing these steps lets a drag go past a full turn.
      float delta = *angle - d.last_angle;
      while (delta > pi) delta -= 2 * pi;
      while (delta <= -pi) delta += 2 * pi;
      d.total_angle += delta;
      d.last_angle = *angle;
      float degrees = d.total_angle * engine::kRadToDeg;
      // Snaps the total and not the single step; with a 15 degree step, many small moves of 2
      // degrees would otherwise each round to nothing.
      if (snapping && s.snap_rotate > 0) degrees = gizmo_snapped(degrees, s.snap_rotate);
      rotation = rotate_about(d.start_rotation, d.axes[i], degrees);
      break;
    }
    case GizmoHandleKind::Centre: {
      const std::optional<ScreenPoint> pivot = project_to_screen(view, d.pivot);
      if (!pivot) return;
      // Measured in screen points: moving kGizmoPoints further from the pivot than at the press
      // doubles the scale, and all three axes share the factor.
      const float factor = gizmo_bounded_factor(
          (gizmo_screen_distance(*in.pointer, *pivot) - d.start_distance) / kGizmoPoints + 1, snapping, s.snap_scale);
      for (int c = 0; c < 3; ++c) scale[c] = d.start_scale[c] * factor;
      break;
    }
    case GizmoHandleKind::None: return;
  }
  // The snapshot is updated at once, so the handles and the next comparison with the base use the
  // new pose before the queued action is carried out.
  EntitySnapshot& w = *s.selection_snapshot;
  w.position = position;
  w.rotation = rotation;
  w.scale = scale;
  // Every edit of one drag merges into its one entry, however slowly it goes.
  if (s.history.last_push) s.history.last_push = s.now();
  // A single entity sends only what differs from its base, and nothing if there is no difference
  // or no base. A group sends the full transform of each member, the primary first.
  if (s.drag_group.empty()) {
    if (!s.selection_base) return;
    if (std::optional<json::Value> changes = entity_changes_json(*s.selection_base, w))
      actions.push_back(action::EditEntity{std::move(*changes)});
    return;
  }
  actions.push_back(action::TransformGroup{gizmo_group_transforms(s, d, w)});
}

void gizmo_update_hover(EditorState& s, const GizmoInput& in) {
  // Cleared first, so the highlight disappears as soon as the pointer leaves the view, is over the
  // UI, or a drag is running.
  s.gizmo_hover = {};
  if (!in.pointer || s.gizmo_drag || in.over_ui || !gizmo_shown(s)) return;
  if (const std::optional<GizmoView> view = gizmo_view(s, *s.view_camera, s.window_rect))
    s.gizmo_hover = gizmo_hit_test(*view, s.gizmo_mode, (*in.pointer)[0], (*in.pointer)[1]);
}

// Does not ask for the editor to be open; the press functions check that themselves. The terrain
// tool hides the handles only in an open Scene view of a project that has terrain.
bool gizmo_shown(const EditorState& s) {
  if (!s.selection_snapshot || !s.view_camera) return false;
  if (s.editing && s.view == EditorView::Scene && s.terrain_tool_active && s.project_has_terrain) return false;
  const std::optional<GizmoView> view = gizmo_view(s, *s.view_camera, s.window_rect);
  return view && pivot_depth(*view) > s.view_camera->near_distance;
}

// Builds the turn as a quaternion from half the angle, so the axis must have unit length: 90
// degrees about Y is (0, 0.707, 0, 0.707). Multiplying it on the left of the starting rotation
// makes the turn happen about the given axis in world space.
Vec3f rotate_about(const Vec3f& start, const Vec3f& axis, float degrees) {
  const float half = degrees * engine::kDegToRad / 2;
  const Vec3 a = as_vec3(axis) * std::sin(half);
  const engine::Quat turn{a.x, a.y, a.z, std::cos(half)};
  return gizmo_rounded_euler(engine::quat_mul(turn, engine::quat_from_euler_degrees(start)));
}

}  // namespace hv::editor
