// The gizmo's picture: planes, axes with their arrow heads, rings or scale
// squares in the axis colours, the handle in use brighter and wider.

#include <imgui.h>

#include <cmath>
#include <functional>

#include "editor/gizmo/gizmo.h"
#include "editor/values/theme_places.h"
#include "ui/kit/kit.h"
#include "ui/theme/theme.h"

namespace hv::editor {

namespace {

// Paints one frame's gizmo into an ImGui draw list, only reading the editor state. draw_gizmo lays
// the view out afresh and gives up unless the pivot projects; each handle is then built in world
// space, projected point by point and drawn in screen points. A handle with a point that does not
// project is left out whole, while the others still show. Later shapes cover earlier ones, so the
// order of the draw calls decides what lies on top.
ImU32 gizmo_scaled(ui::Rgba c, float k) {
  // Alpha shrinks along with the colour, and fractions are cut off: 255 at 0.35 gives 89. `k` must
  // stay within 0 to 1 for the results to fit a byte.
  return ui::col32({uint8_t(c.r * k), uint8_t(c.g * k), uint8_t(c.b * k), uint8_t(c.a * k)});
}

ImVec2 gizmo_point(const ScreenPoint& p) { return {p[0], p[1]}; }

Vec3f gizmo_along(const Vec3f& base, const Vec3f& a, float ka, const Vec3f& b, float kb) {
  return {base[0] + a[0] * ka + b[0] * kb, base[1] + a[1] * ka + b[1] * kb, base[2] + a[2] * ka + b[2] * kb};
}

}  // namespace

void draw_gizmo(const EditorState& s, ImDrawList* painter) {
  if (!gizmo_shown(s)) return;
  // Relies on the gizmo_shown check above: the camera and the layout are dereferenced here without
  // a test of their own.
  const std::optional<GizmoView> found = gizmo_view(s, *s.view_camera, s.window_rect);
  const GizmoView& view = *found;
  const std::optional<ScreenPoint> pivot = project_to_screen(view, view.pivot);
  if (!pivot) return;
    // Measured at the pivot's depth, so the handles keep about the same size on screen however far
    // the entity is.
    const float length = handle_length(view);
  const Colour axis_places[3] = {Colour::Danger, Colour::Success, Colour::Warning};
  // With no drag this is the default handle, which must differ from each handle drawn below, or
  // that one would look dragged.
  const GizmoHandle dragged = s.gizmo_drag ? s.gizmo_drag->handle : GizmoHandle{};
  // 2 is dragged, 1 hovered, 0 idle; a running drag suppresses the hover highlight.
  const auto state_of = [&](GizmoHandle h) { return h == dragged ? 2 : (!s.gizmo_drag && h == s.gizmo_hover) ? 1 : 0; };
  const auto handle_colour = [&](GizmoHandle h, Colour place) {
    const int st = state_of(h);
    return theme_col32(st == 2 ? Colour::Accent : st == 1 ? Colour::TextBright : place);
  };
  const auto width_of = [&](GizmoHandle h) { return state_of(h) ? 3.0f : 2.0f; };
  const auto tip_of = [&](int i) { return project_to_screen(view, gizmo_along(view.pivot, view.axes[i], length, view.axes[i], 0)); };
  // An axis handle's line from the pivot, then `head` at its tip in the same colour.
  const auto axis_lines = [&](const std::function<void(const ScreenPoint&, ImU32)>& head) {
    for (int i = 0; i < 3; ++i) {
      const std::optional<ScreenPoint> tip = tip_of(i);
      if (!tip) continue;
      const GizmoHandle h{GizmoHandleKind::Axis, uint8_t(i)};
      const ImU32 c = handle_colour(h, axis_places[i]);
      painter->AddLine(gizmo_point(*pivot), gizmo_point(*tip), c, width_of(h));
      head(*tip, c);
    }
  };

  switch (s.gizmo_mode) {
    case GizmoMode::Move: {
      for (int i = 0; i < 3; ++i) {
        // Plane `i` is spanned by the other two axes and takes the colour of axis `i`: for 1 these
        // are axes 2 and 0.
        const Vec3f& p = view.axes[(i + 1) % 3];
        const Vec3f& q = view.axes[(i + 2) % 3];
        const float n = kPlaneNear * length, f = kPlaneFar * length;
        // The corners go round the square; another order would make the outline cross itself.
        const std::optional<ScreenPoint> c[4] = {project_to_screen(view, gizmo_along(view.pivot, p, n, q, n)),
                                                 project_to_screen(view, gizmo_along(view.pivot, p, f, q, n)),
                                                 project_to_screen(view, gizmo_along(view.pivot, p, f, q, f)),
                                                 project_to_screen(view, gizmo_along(view.pivot, p, n, q, f))};
        if (!c[0] || !c[1] || !c[2] || !c[3]) continue;
        const GizmoHandle h{GizmoHandleKind::Plane, uint8_t(i)};
        const int st = state_of(h);
        // Picks as handle_colour does, but keeps the Rgba that the dimmed fill needs.
        const ui::Rgba base = theme_colour(st == 2 ? Colour::Accent : st == 1 ? Colour::TextBright : axis_places[i]);
        painter->AddQuadFilled(gizmo_point(*c[0]), gizmo_point(*c[1]), gizmo_point(*c[2]), gizmo_point(*c[3]), gizmo_scaled(base, 0.35f));
        painter->AddQuad(gizmo_point(*c[0]), gizmo_point(*c[1]), gizmo_point(*c[2]), gizmo_point(*c[3]), ui::col32(base), 1);
      }
      axis_lines([&](const ScreenPoint& tip, ImU32 c) {
        float dx = tip[0] - (*pivot)[0], dy = tip[1] - (*pivot)[1];
        const float len = std::hypot(dx, dy);
        // An axis pointing almost straight at the camera has no direction on screen to divide by,
        // so it gets no arrow head.
        if (len < 1e-3f) return;
        dx /= len, dy /= len;
        // Pivot (100, 100) and tip (196, 100) put the base at (182, 100) and its corners at (182,
        // 105) and (182, 95).
        const ImVec2 base{tip[0] - dx * 14, tip[1] - dy * 14};
        painter->AddTriangleFilled(gizmo_point(tip), {base.x - dy * 5, base.y + dx * 5}, {base.x + dy * 5, base.y - dx * 5}, c);
      });
      break;
    }
    case GizmoMode::Rotate:
      for (int i = 0; i < 3; ++i) {
        const std::array<Vec3f, 65> points = ring_points(view, i, length);
        ImVec2 screen[65];
        bool all = true;
        for (size_t k = 0; k < points.size() && all; ++k) {
          const std::optional<ScreenPoint> p = project_to_screen(view, points[k]);
          if (p) screen[k] = gizmo_point(*p);
          all = p.has_value();
        }
        // The loop stopped at the first point that failed, leaving the rest of `screen` unset.
        if (!all) continue;
        const GizmoHandle h{GizmoHandleKind::Ring, uint8_t(i)};
        // Drawn as an open line of 64 segments, so the ring closes only if the last point repeats
        // the first.
        painter->AddPolyline(screen, 65, handle_colour(h, axis_places[i]), ImDrawFlags_None, width_of(h));
      }
      break;
    case GizmoMode::Scale: {
      axis_lines([&](const ScreenPoint& tip, ImU32 c) {
        painter->AddRectFilled({tip[0] - 5, tip[1] - 5}, {tip[0] + 5, tip[1] + 5}, c);
      });
      const GizmoHandle centre{GizmoHandleKind::Centre, 0};
      painter->AddRectFilled({(*pivot)[0] - 6, (*pivot)[1] - 6}, {(*pivot)[0] + 6, (*pivot)[1] + 6},
                             handle_colour(centre, Colour::TextMuted));
      break;
    }
  }
  painter->AddCircleFilled(gizmo_point(*pivot), 2.5f, theme_col32(Colour::TextBright));
}

}  // namespace hv::editor
