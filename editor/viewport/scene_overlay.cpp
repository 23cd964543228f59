#include "editor/viewport/scene_overlay.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/inspector/rows.h"
#include "editor/values/add_items.h"
#include "editor/values/theme_places.h"
#include "editor/viewport/viewport_helpers.h"
#include "engine/input_names/input_names.h"
#include "ui/kit/kit.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"

namespace hv::editor {

namespace {

float to_32nd(float v) { return std::round(v * 32) / 32; }

void terrain_tool_off(EditorState& s) {
  s.terrain_tool_active = false;
  s.terrain.brush_ring.clear();
  s.preview_key.reset();
}

// Paint or sculpt arguments from the pointer ray; the strength only when applying.
json::Value stroke_args(const EditorState& s, const Vec3f& from, const Vec3f& dir, bool apply, float strength) {
  const BrushRay ray{from, dir};
  return s.terrain_tool_paint ? paint_stroke_args(ray, s.paint_layer, s.brush_radius, apply, strength)
                              : sculpt_stroke_args(ray, s.sculpt_mode, s.brush_radius, apply, strength);
}

bool terrain_tool_in_use(const EditorState& s) {
  return s.terrain_tool_active && s.editing && s.view == EditorView::Scene && s.project_has_terrain;
}

void selection_markers(const EditorState& s, ImDrawList* painter) {
  if (!s.view_camera) return;
  const GizmoView view{s.window_rect, {}, {}, *s.view_camera};
  const auto inside = [&](const ScreenPoint& p) { return s.window_rect.contains(p[0], p[1]); };
  const ImU32 accent = theme_col32(Colour::Accent);
  for (const SelectionEntry& e : s.multi_selection) {
    if (!e.values || !e.values->is_object()) continue;
    const json::Value* p = e.values->find("position");
    if (!p || !p->is_array() || p->size() != 3 || !(*p)[0].is_number() || !(*p)[1].is_number() ||
        !(*p)[2].is_number())
      continue;
    const Vec3f at{float((*p)[0].as_double()), float((*p)[1].as_double()), float((*p)[2].as_double())};
    if (const std::optional<ScreenPoint> q = project_to_screen(view, at); q && inside(*q))
      painter->AddCircle({(*q)[0], (*q)[1]}, 8, accent, 0, 1.5f);
  }
  if (!s.selection_snapshot) return;
  if (const std::optional<ScreenPoint> q = project_to_screen(view, s.selection_snapshot->position); q && inside(*q)) {
    painter->AddCircle({(*q)[0], (*q)[1]}, 12, accent, 0, 1.5f);
    painter->AddCircleFilled({(*q)[0], (*q)[1]}, 2.5f, accent);
  }
}

void brush_outline(const EditorState& s, ImDrawList* painter, const ScreenPoint& pointer) {
  const std::vector<Vec3f>& ring = s.terrain.brush_ring;
  if (ring.size() < 2 || !s.view_camera) return;
  const GizmoView view{s.window_rect, {}, {}, *s.view_camera};
  std::vector<ImVec2> points;
  for (const Vec3f& p : ring)
    if (const std::optional<ScreenPoint> q = project_to_screen(view, p)) points.push_back({(*q)[0], (*q)[1]});
  const ImU32 bright = theme_col32(Colour::TextBright);
  if (points.size() >= 2) painter->AddPolyline(points.data(), int(points.size()), bright, ImDrawFlags_Closed, 1.5f);
  painter->AddCircleFilled({pointer[0], pointer[1]}, 2, bright);
}

// The tools side by side, or in a column (`column`) where the view is too
// narrow for the row.
void tool_tiles(EditorState& s, bool column) {
  const bool terrain = terrain_tool_in_use(s);
  const ui::TileTone tone = s.has_selection ? ui::TileTone::Ordinary : ui::TileTone::Muted;
  struct Tile {
    char32_t icon;
    const char* caption;
    const char* tip;
    GizmoMode mode;
  };
  constexpr Tile tiles[] = {{0xE89F, "Move", "Move (W)", GizmoMode::Move},
                            {0xE41A, "Rotate", "Rotate (E)", GizmoMode::Rotate},
                            {0xF1CE, "Scale", "Scale (R)", GizmoMode::Scale}};
  bool first = true;
  for (const Tile& t : tiles) {
    if (!first && !column) ImGui::SameLine();
    first = false;
    const ui::Response r = ui::show_tooltip(
        ui::icon_tile(glyph_text(t.icon), t.caption, "", s.gizmo_mode == t.mode && !terrain, tone), t.tip);
    if (r.clicked) {
      s.gizmo_mode = t.mode;
      if (terrain) terrain_tool_off(s);
    }
  }
  if (!s.project_has_terrain) return;
  for (const bool paint : {false, true}) {
    if (!column) ImGui::SameLine();
    const bool on = terrain && s.terrain_tool_paint == paint;
    const std::string name = paint ? "Paint" : "Sculpt";
    const std::string tip = on ? name + " Terrain: on (Esc ends)" : name + " Terrain";
    const ui::Response r =
        ui::show_tooltip(ui::icon_tile(glyph_text(paint ? 0xE3AE : 0xE564), name, "", on, ui::TileTone::Ordinary), tip);
    note_spot(name, {r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y});
    if (!r.clicked) continue;
    if (on) {
      terrain_tool_off(s);
    } else {
      s.terrain_tool_active = true;
      s.terrain_tool_paint = paint;
      s.terrain.brush_ring.clear();
      s.preview_key.reset();
    }
  }
}

// The tools in a framed area at the view's top left, in a window of their
// own that takes the pointer over them.
void tool_palette(EditorState& s, const ScreenRect& scene) {
  // Its tiles, 2 points apart, inside a 4-point margin and a 1-point border;
  // 12 points from the view's sides.
  const float tiles = s.project_has_terrain ? 5 : 3;
  const float row = tiles * ui::kIconTileWidth + (tiles - 1) * 2 + 10;
  const bool column = scene.x0 + 12 + row > scene.x1 - 12;
  // A view too small for even the column shows no tools (their keys still
  // work): they would lie over the panels beside it and take their clicks.
  const float height = column ? tiles * ui::kIconTileHeight + (tiles - 1) * 2 + 10 : ui::kIconTileHeight + 10;
  if (scene.x0 + 12 + ui::kIconTileWidth + 10 > scene.x1 || scene.y0 + 12 + height > scene.y1) {
    s.tool_palette_rect.reset();
    return;
  }
  ImGui::SetNextWindowPos({scene.x0 + 12, scene.y0 + 12});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 2});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin("##editor-tool-palette", nullptr, flags)) {
    const FrameSettings frame{4, 4, 4, 4, 4, theme_colour(Colour::Surface), 1, theme_colour(Colour::Border)};
    framed_area(frame, [&] { tool_tiles(s, column); });
    const ImVec2 p = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    s.tool_palette_rect = ScreenRect{p.x, p.y, p.x + size.x, p.y + size.y};
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace

namespace {

float path_length(const std::vector<ScreenPoint>& path) {
  float length = 0;
  for (size_t i = 1; i < path.size(); ++i)
    length += std::hypot(path[i][0] - path[i - 1][0], path[i][1] - path[i - 1][1]);
  return length;
}

// The point `at` along the path from its start.
ScreenPoint point_along(const std::vector<ScreenPoint>& path, float at) {
  for (size_t i = 1; i < path.size(); ++i) {
    const ScreenPoint &a = path[i - 1], &b = path[i];
    const float piece = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (at <= piece && piece > 0) {
      const float t = at / piece;
      return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
    }
    at -= piece;
  }
  return path.back();
}

// The dabs along `path`, from its first point (the stroke's last dab) to its
// last, sharing `dt` seconds: the path cut into pieces no longer than the
// spacing, each piece's dab at its end with its share of the time, which is
// held to the longest frame the brush is meant for. A path of one point
// (the stroke's first dab, or a brush held still) has one dab there.
void stroke_along(EditorState& s, ActionQueue& actions, const OverlayInput& in, const std::vector<ScreenPoint>& path,
                  float dt) {
  const engine::Camera& camera = *s.view_camera;
  const Vec3f from{camera.position.x, camera.position.y, camera.position.z};
  const ScreenPoint to = path.back();
  const float length = path_length(path);
  const int dabs = path.size() > 1 ? std::clamp(int(std::ceil(length / kStrokeSpacing)), 1, kStrokeDabsAtOnce) : 1;
  const float strength = std::clamp(s.brush_strength, 0.0f, 1.0f);
  const float d = std::clamp(dt, 0.0f, kStrokeLongestStep) / float(dabs);
  const bool grows = !s.terrain_tool_paint && s.sculpt_mode <= 1;
  const float amount = grows ? d * strength * s.brush_radius * 0.5f : std::min(1.0f, d * strength * 6);
  if (!s.stroke_id) {
    uint64_t id = in.wall_ms;
    if (s.last_stroke_id) id = std::max(id, *s.last_stroke_id + 1);
    s.stroke_id = id;
    s.last_stroke_id = id;
  }
  const auto dab = [&](const ScreenPoint& at) {
    json::Value args = stroke_args(s, from, pick_direction(camera, s.window_rect, at[0], at[1]), true, amount);
    args.set("stroke", *s.stroke_id);
    return args;
  };
  const std::string command = s.terrain_tool_paint ? "paint" : "sculpt";
  action::TerrainStroke stroke{command, dab(to)};
  for (int k = 1; k < dabs; ++k) stroke.path.push_back(dab(point_along(path, length * float(k) / float(dabs))));
  actions.push_back(std::move(stroke));
  s.last_stroke_point = to;
}

float seconds_since(const EditorState& s, EditorClock::time_point then) {
  return std::max(0.0f, std::chrono::duration<float>(s.input_time() - then).count());
}

// The share of the segment from `a` to `b` that lies inside the rectangle,
// as where it begins and ends along it (0 at `a`, 1 at `b`); none when it
// misses it.
std::optional<std::pair<float, float>> inside_share(const ScreenRect& r, const ScreenPoint& a, const ScreenPoint& b) {
  float t0 = 0, t1 = 1;
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = axis == 0 ? r.x0 : r.y0, hi = axis == 0 ? r.x1 : r.y1;
    const float d = b[axis] - a[axis];
    if (d == 0) {
      if (a[axis] < lo || a[axis] > hi) return std::nullopt;
      continue;
    }
    float enter = (lo - a[axis]) / d, leave = (hi - a[axis]) / d;
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

// The pieces of `path` inside the rectangle, in order, each cut where the
// path leaves it and begun again where it comes back.
std::vector<std::vector<ScreenPoint>> pieces_inside(const ScreenRect& r, const std::vector<ScreenPoint>& path) {
  std::vector<std::vector<ScreenPoint>> pieces;
  if (path.size() == 1 && r.contains(path[0][0], path[0][1])) pieces.push_back(path);
  bool open = false;
  for (size_t i = 1; i < path.size(); ++i) {
    const ScreenPoint &a = path[i - 1], &b = path[i];
    const std::optional<std::pair<float, float>> share = inside_share(r, a, b);
    if (!share) {
      open = false;
      continue;
    }
    const auto at = [&](float t) { return ScreenPoint{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t}; };
    if (!open || share->first > 0) pieces.push_back({at(share->first)});
    if (const ScreenPoint end = at(share->second); end != pieces.back().back()) pieces.back().push_back(end);
    open = share->second >= 1;
  }
  return pieces;
}

// The dabs along the way the pointer went since the stroke's last dab, where
// it lay inside the view, sharing `seconds` by the length of each piece: a
// piece after the way left the view goes on from where it came back, and
// the time outside adds nothing. A pointer that stayed has one dab there
// with all the time.
void stroke_through_view(EditorState& s, ActionQueue& actions, const OverlayInput& in, float seconds) {
  std::vector<ScreenPoint> way{*s.last_stroke_point};
  way.insert(way.end(), s.stroke_path.begin(), s.stroke_path.end());
  s.stroke_path.clear();
  const float total = path_length(way), held = std::clamp(seconds, 0.0f, kStrokeLongestStep);
  for (const std::vector<ScreenPoint>& piece : pieces_inside(*s.scene_rect, way)) {
    const float length = path_length(piece);
    if (total > 0 && length <= 0) continue;
    stroke_along(s, actions, in, piece, total > 0 ? held * length / total : held);
  }
}

// Where the pointer went this frame, joining the way since the stroke's
// last dab.
void follow_pointer(EditorState& s, const OverlayInput& in) {
  const auto add = [&](const ScreenPoint& p) {
    if (s.stroke_path.empty() ? p != *s.last_stroke_point : p != s.stroke_path.back()) s.stroke_path.push_back(p);
  };
  for (const ScreenPoint& p : in.pointer_path) add(p);
  if (in.gizmo.pointer) add(*in.gizmo.pointer);
}

}  // namespace

void terrain_brush_step(EditorState& s, ActionQueue& actions, const OverlayInput& in) {
  if (in.gizmo.escape_pressed && !in.keyboard_focus) {
    s.terrain_tool_active = false;
    s.terrain.brush_ring.clear();
    return;
  }
  // The dabs follow the way the pointer went, however few frames found it
  // on its way.
  if (!s.last_stroke_point)
    s.stroke_path.clear();
  else if (in.gizmo.primary_held)
    follow_pointer(s, in);
  const std::optional<ScreenPoint>& pointer = in.gizmo.pointer;
  const bool in_view = pointer && s.scene_rect && s.scene_rect->contains((*pointer)[0], (*pointer)[1]);
  if (!pointer || !s.view_camera || !in_view || in.widget_dragged || !in.background_under_pointer) {
    // A stroke dragged out of the view goes up to its edge: at a few frames
    // a second the frame that finds the pointer outside may be the first
    // since the last dab, well inside.
    if (pointer && s.view_camera && s.scene_rect && !in_view && !in.widget_dragged && in.gizmo.primary_held &&
        s.stroke_id && s.last_stroke_point && s.last_stroke_time)
      stroke_through_view(s, actions, in, seconds_since(s, *s.last_stroke_time));
    s.terrain.brush_ring.clear();
    s.preview_key.reset();
    // A stroke that comes back into the view goes on from where it came
    // back, its time counted from then; one let go of outside it has ended.
    s.last_stroke_point.reset();
    s.stroke_path.clear();
    s.stroke_pointer.reset();
    s.last_stroke_time.reset();
    s.stroke_held = in.gizmo.primary_held && s.stroke_id;
    if (!in.gizmo.primary_held) s.stroke_id.reset();
    return;
  }
  const engine::Camera& camera = *s.view_camera;
  const Vec3f from{camera.position.x, camera.position.y, camera.position.z};
  const Vec3f dir = pick_direction(camera, s.window_rect, (*pointer)[0], (*pointer)[1]);
  const std::string command = s.terrain_tool_paint ? "paint" : "sculpt";
  if (in.gizmo.primary_held) {
    s.stroke_held = true;
    s.stroke_pointer = *pointer;
    float dt = 0.033f;
    // Back in the view, the stroke's time counts from there.
    if (s.last_stroke_time && s.last_stroke_point) {
      const auto since = s.input_time() - *s.last_stroke_time;
      if (since < kStrokeEvery) return;
      dt = std::chrono::duration<float>(since).count();
    } else if (!s.stroke_id && s.primary_press_time && s.input_time() >= *s.primary_press_time &&
               s.input_time() - *s.primary_press_time <= std::chrono::duration<float>(kStrokeLongestStep)) {
      // The first dab also takes the time held since the press within its
      // frame: at a few frames a second a quick flick is over by then.
      dt += seconds_since(s, *s.primary_press_time);
    }
    if (s.last_stroke_point)
      stroke_through_view(s, actions, in, dt);
    else
      stroke_along(s, actions, in, {*pointer}, dt);
    s.preview_key.reset();
    return;
  }
  // A stroke let go of before its next dab was due still reaches where the
  // pointer went while the button was held, with the time held since the
  // last dab, also where the pointer stayed.
  const bool tail = s.stroke_id && s.last_stroke_point && s.stroke_pointer && s.last_stroke_time &&
                    (*s.stroke_pointer != *s.last_stroke_point ||
                     s.input_time() - *s.last_stroke_time >= std::chrono::milliseconds(1));
  if (tail) {
    if (s.stroke_path.empty() || s.stroke_path.back() != *s.stroke_pointer) s.stroke_path.push_back(*s.stroke_pointer);
    stroke_through_view(s, actions, in, seconds_since(s, *s.last_stroke_time));
  }
  s.last_stroke_time.reset();
  s.stroke_id.reset();
  s.last_stroke_point.reset();
  s.stroke_path.clear();
  s.stroke_pointer.reset();
  // The preview waits for the next frame, after the stroke's last dabs.
  if (tail) return;
  const PreviewKey key{{(*pointer)[0], (*pointer)[1]}, from, dir};
  if (s.preview_key != key) {
    s.preview_key = key;
    actions.push_back(action::TerrainStroke{command, stroke_args(s, from, dir, false, 0)});
  }
}

Vec3f pointer_world_point(const engine::Camera& camera, const ScreenRect& image, float px, float py) {
  const Vec3f dir = pick_direction(camera, image, px, py);
  const Vec3f c{camera.position.x, camera.position.y, camera.position.z};
  float t = 10;
  if (std::fabs(dir[1]) > 1e-4f) {
    const float ground = -c[1] / dir[1];
    if (ground > 0 && ground < 2000) t = ground;
  }
  Vec3f out;
  for (int i = 0; i < 3; ++i) out[i] = std::round((c[i] + dir[i] * t) * 100) / 100;
  return out;
}

bool overlay_ui_busy(const EditorState& s, const OverlayInput& in) {
  if (in.widget_dragged || in.keyboard_focus) return true;
  return s.gizmo_drag.has_value();
}

void draw_scene_overlay(EditorState& s, ActionQueue& actions, const ScreenRect& available, const OverlayInput& in) {
  s.scene_rect = ScreenRect{to_32nd(available.x0), to_32nd(available.y0), to_32nd(available.x1), to_32nd(available.y1)};
  ImDrawList* painter = ImGui::GetBackgroundDrawList();
  gizmo_drag_step(s, actions, in.gizmo);
  gizmo_update_hover(s, in.gizmo);
  draw_gizmo(s, painter);
  if (terrain_tool_in_use(s)) {
    terrain_brush_step(s, actions, in);
    if (!in.gizmo.primary_held && in.gizmo.pointer) brush_outline(s, painter, *in.gizmo.pointer);
  }
  selection_markers(s, painter);
  if (in.gizmo.pointer && s.view_camera && s.scene_rect->contains((*in.gizmo.pointer)[0], (*in.gizmo.pointer)[1]))
    s.pointer_world = pointer_world_point(*s.view_camera, s.window_rect, (*in.gizmo.pointer)[0], (*in.gizmo.pointer)[1]);
  if (s.prefs.layout != EditorLayout::Full) tool_palette(s, *s.scene_rect);
  s.ui_busy = overlay_ui_busy(s, in);
}

OverlayInput overlay_input_from_ui(std::vector<ScreenPoint> pointer_path) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  OverlayInput in;
  in.pointer_path = std::move(pointer_path);
  if (ImGui::IsMousePosValid()) in.gizmo.pointer = ScreenPoint{io.MousePos.x, io.MousePos.y};
  in.gizmo.primary_held = io.MouseDown[0];
  in.gizmo.escape_pressed = ImGui::IsKeyPressed(engine::keys::kEscape, false);
  in.gizmo.ctrl = io.KeyCtrl;
  in.background_under_pointer = g.HoveredWindow == nullptr;
  in.gizmo.over_ui = !in.background_under_pointer;
  in.widget_dragged = ImGui::GetActiveID() != 0;
  in.keyboard_focus = io.WantTextInput;
  in.wall_ms = uint64_t(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()));
  return in;
}

}  // namespace hv::editor
