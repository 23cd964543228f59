/*
 * Paints the selection boxes and cursors of other participants on ImGui's foreground draw list.
 * draw_remote_cursors is the way in: it draws the boxes, drops expired cursors, then turns each
 * remaining target into a screen point, glides it from the previous target and paints picture and
 * label. A cursor's age, now minus its changed time, decides its removal, its glide and, through
 * cursor_look, its shape, opacity and label. A peer's colour and marker both come from
 * palette_place, so they agree on boxes, name tags and cursors.
 */
#include "editor/presence/cursor_overlay.h"

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/chat/chat_session.h"
#include "editor/presence/cursor_pictures.h"
#include "editor/values/view_ray.h"
#include "editor/viewport/viewport_helpers.h"
#include "ui/kit/kit.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

// The collaboration palette: Pink, Olive, Aqua, Periwinkle, Violet, Cyan,
// Rose and Lilac; peer number n takes colour (n - 1) mod 8.
constexpr std::array<ui::Rgba, 8> kPeerPalette{{{253, 125, 205, 255},
                                                {186, 197, 130, 255},
                                                {133, 222, 205, 255},
                                                {144, 174, 254, 255},
                                                {180, 140, 255, 255},
                                                {60, 196, 225, 255},
                                                {242, 166, 174, 255},
                                                {215, 188, 251, 255}}};

// The picture drawn pixel run by pixel run: each row's runs of one colour
// become one rectangle, tinted and faded.
void paint_picture(ImDrawList* painter, const CursorPicture& pic, float x0, float y0, float scale, ui::Rgba tint,
                   float opacity) {
  // One picture pixel in points: at scale 2 each pixel is half a point wide, so a shape keeps
  // about the same size on screen at every scale.
  const float px = 1.0f / scale;
  for (int y = 0; y < pic.height; ++y) {
    int x = 0;
    while (x < pic.width) {
      const std::uint8_t* p = &pic.rgba[(std::size_t(y) * pic.width + x) * 4];
      // The comparison covers all four bytes, so a run shares its alpha as well as its colour.
      int end = x + 1;
      while (end < pic.width && std::memcmp(&pic.rgba[(std::size_t(y) * pic.width + end) * 4], p, 4) == 0) ++end;
      if (p[3] != 0) {
        // The products are computed as int, so 255 * 255 does not overflow. White takes the tint
        // exactly, while the dark rim stays dark: grey 28 under a tint of 253 gives 27.
        const ui::Rgba c{static_cast<std::uint8_t>(p[0] * tint.r / 255), static_cast<std::uint8_t>(p[1] * tint.g / 255),
                         static_cast<std::uint8_t>(p[2] * tint.b / 255), p[3]};
        painter->AddRectFilled({x0 + x * px, y0 + y * px}, {x0 + end * px, y0 + (y + 1) * px}, ui::col32(c, opacity));
      }
      x = end;
    }
  }
}

// Points from the hot point to the label's left edge, wide enough to clear the picture. At scale 1
// the arrow is 18 wide with its tip at 3, so it ends 15 to the right and the label starts at 20;
// the signed shapes are 25 wide, end at 22 and get 27.
float label_offset(std::uint8_t shape) {
  if (shape == kCursorText) return 16;
  if (shape == kCursorArrow) return 20;
  return 27;
}

// The peer id of a cursor owner "peer:<id>".
std::uint64_t peer_of_owner(std::string_view owner) {
  // The owner must hold at least the five characters of the prefix, or substr throws; callers test
  // for it first. The copy gives strtoull its terminating zero. An id without digits reads as 0.
  return std::strtoull(std::string(owner.substr(5)).c_str(), nullptr, 10);
}

// Ids count from 1, and 0 shares the first place instead of wrapping round in the subtraction.
// Peer 9 gives 8 % 8 = 0, the same place as peer 1.
std::size_t palette_place(std::uint64_t peer) { return (peer == 0 ? 0 : peer - 1) % kPeerPalette.size(); }

void paint_label(ImDrawList* painter, const EditorState& s, const RemoteCursor& c, std::array<float, 2> at,
                 std::uint8_t shape, float opacity) {
  const float x = at[0] + label_offset(shape), y = at[1] + 12;
  // A colour exists only for owners with the peer prefix, which is also what makes peer_of_owner
  // valid here. Every other owner falls through to the pill with the mark.
  if (auto colour = cursor_colour(c.owner)) {
    // A member's name tag in its colour.
    paint_presence_label(painter, x, y, c.label, rgb_number(*colour), peer_marker(peer_of_owner(c.owner)), opacity);
    return;
  }
  const ui::Theme theme = ui::ui_theme();
  const ui::KitFont font = ui::kit_font(ui::FontFamily::FiraSemibold, 12);
  const ImVec2 size = ui::text_size(c.label, font);
  // The 32 points are 8 before the mark, 12 for the mark, 4 between mark and text, and 8 after the
  // text. The mark's rectangle and the text's x below use the same figures, so change them
  // together.
  const float w = size.x + 32, h = 20;
  painter->AddRectFilled({x, y}, {x + w, y + h}, ui::col32(theme.base, opacity), 4);
  painter->AddRect({x, y}, {x + w, y + h}, ui::col32(theme.border, opacity), 4, 0, 1);
  const ui::Rect mark{{x + 8, y + 4}, {x + 20, y + 16}};
  const float seconds = std::chrono::duration<float>(s.now().time_since_epoch()).count();
  ui::paint_animated_mark(painter, mark, ui::MarkStyle::OnDark, theme.base,
                          s.prefs.reduced_motion ? ui::MarkMotion::Still : ui::MarkMotion::Draw, seconds, opacity);
  ui::aligned_text(painter, x + 24, y + h / 2, ui::Align::Left, c.label, font, ui::col32(theme.text, opacity));
}

}  // namespace

CursorLook cursor_look(const RemoteCursor& c, EditorClock::time_point now, bool turn_running) {
  auto age = now - c.changed;
  const bool agent_working = turn_running && c.owner == "agent";
  // Capping the age at 3 s ends the cursor's own shape yet keeps it fresh. With a turn running, a
  // 45 s old agent cursor counts as 3 s old: full opacity, label, working shape. Without the turn
  // it is faded, unlabelled and an arrow. In its first 3 s it shows its own shape either way.
  if (agent_working && age > kCursorShapeFor) age = kCursorShapeFor;
  CursorLook look;
  const auto whole = std::chrono::floor<std::chrono::seconds>(age);
  const bool fresh = whole < kCursorFreshFor;
  look.opacity = fresh ? 1.0f : kFadedCursor;
  look.label = fresh;
  look.shape = whole < kCursorShapeFor ? c.shape : (agent_working ? kCursorWorking : kCursorArrow);
  return look;
}

ui::Rgba peer_colour(std::uint64_t peer) { return kPeerPalette[palette_place(peer)]; }
std::uint8_t peer_marker(std::uint64_t peer) { return std::uint8_t(palette_place(peer)); }
// Each channel is widened before its shift; the palette's first entry, 253, 125, 205, becomes
// 0xFD7DCD.
std::uint32_t rgb_number(ui::Rgba c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

std::optional<ui::Rgba> cursor_colour(std::string_view owner) {
  if (!owner.starts_with("peer:")) return std::nullopt;
  return peer_colour(peer_of_owner(owner));
}

std::optional<ScreenRect> peer_box_rect(const ScreenRect& image, const engine::Camera& camera, const Vec3f& centre,
                                        const Vec3f& size) {
  std::optional<ScreenRect> r;
  // Each bit of the corner number picks a side on one axis: corner 5, binary 101, is the plus side
  // on axes 0 and 2 and the minus side on axis 1.
  for (int corner = 0; corner < 8; ++corner) {
    Vec3f p;
    for (int axis = 0; axis < 3; ++axis) {
      // A negative size counts by its magnitude, and a flat axis still gets a half of 0.05, so the
      // box keeps some depth.
      const float half = std::max(std::fabs(size[axis]), 0.1f) / 2;
      p[axis] = centre[axis] + ((corner >> axis) & 1 ? half : -half);
    }
    const auto at = project_point(image, camera, p);
    // A corner without a screen point is left out and the rectangle spans the others; there is no
    // result only when all eight are missing.
    if (!at) continue;
    if (!r) r = ScreenRect{(*at)[0], (*at)[1], (*at)[0], (*at)[1]};
    r->x0 = std::min(r->x0, (*at)[0]);
    r->y0 = std::min(r->y0, (*at)[1]);
    r->x1 = std::max(r->x1, (*at)[0]);
    r->y1 = std::max(r->y1, (*at)[1]);
  }
  if (!r) return std::nullopt;
  // The margin is added before the test against the image, so a box whose corners all lie inside
  // can still be refused: one starting 3 points from the left edge reaches 1 point past it.
  r = ScreenRect{r->x0 - 4, r->y0 - 4, r->x1 + 4, r->y1 + 4};
  if (r->x0 < image.x0 || r->y0 < image.y0 || r->x1 > image.x1 || r->y1 > image.y1) return std::nullopt;
  return r;
}

namespace {

void draw_peer_boxes(EditorState& s, const ScreenRect& image) {
  // The live session, the camera and the scene rectangle may each be absent, and then nothing is
  // drawn; s.collab itself must be set.
  if (!s.collab->live || !s.view_camera || !s.scene_rect) return;
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  // The world shows only between the panels: a box there and its tag are
  // cut at the view's edges, and one behind a panel is not drawn over it.
  const ScreenRect& view = *s.scene_rect;
  painter->PushClipRect({view.x0, view.y0}, {view.x1, view.y1}, true);
  for (const auto& [peer, presence] : s.collab->live->presence) {
    const ui::Rgba colour = peer_colour(peer);
    std::size_t drawn = 0;
    for (const SelectedEntity& e : presence.selection) {
      // Entities are counted before they are projected, so one that gets no box still uses up a
      // place in the limit.
      if (drawn++ == kLiveSelected) break;
      const auto r = peer_box_rect(image, *s.view_camera, e.position, e.scale);
      if (!r) continue;
      painter->AddRect({r->x0, r->y0}, {r->x1, r->y1}, ui::col32(colour), 0, 0, 2);
      // The name tag, its top-left corner 20 points above the box's.
      paint_presence_label(painter, r->x0, r->y0 - 20, presence.name, rgb_number(colour), peer_marker(peer), 1);
    }
  }
  // The foreground list is shared with the cursors drawn next, which must not inherit this clip.
  painter->PopClipRect();
}

}  // namespace

std::optional<std::array<float, 2>> resolve_cursor_point(const ScreenRect& image, const engine::Camera& camera,
                                                         const CursorTarget& t) {
  // A window target's coordinates are read as a place in the view; every kind other than None and
  // Window is read as a world position.
  switch (t.kind) {
    case CursorTargetKind::None: return std::nullopt;
    case CursorTargetKind::Window: return presence_screen_pos(image, camera, {PresencePoint::Kind::View, t.at});
    default: return presence_screen_pos(image, camera, {PresencePoint::Kind::World, t.at});
  }
}

std::array<float, 2> glide_point(std::array<float, 2> from, std::array<float, 2> to, std::chrono::nanoseconds elapsed) {
  // The 0.1 s here must match kCursorGlide, which decides how long the caller asks for a glide.
  // After 25 ms u is 0.25 and s is 0.156, so the point starts slowly; at 50 ms it is exactly
  // halfway.
  const float u = std::clamp(std::chrono::duration<float>(elapsed).count() / 0.1f, 0.0f, 1.0f);
  const float s = u * u * (3 - 2 * u);
  return {from[0] + (to[0] - from[0]) * s, from[1] + (to[1] - from[1]) * s};
}

void draw_remote_cursors(EditorState& s, const ScreenRect& image) {
  draw_peer_boxes(s, image);
  const EditorClock::time_point now = s.now();
  // Removal comes before the camera check, so old cursors go even while there is no view to draw
  // them in. It uses the real age, not the capped one of cursor_look.
  std::erase_if(s.remote_cursors, [&](const RemoteCursor& c) { return now - c.changed >= kCursorKeptFor; });
  if (s.remote_cursors.empty() || !s.view_camera) return;
  const bool turn_running = s.chat && s.chat->turn_running;
  const float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  const std::uint32_t scale = cursor_display_scale(pixels_per_point);
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  for (const RemoteCursor& c : s.remote_cursors) {
    auto point = resolve_cursor_point(image, *s.view_camera, c.target);
    if (!point) continue;
    // Both ends are resolved again with the current camera, so a glide stays attached to the scene
    // while the view moves. When the previous target has no point on screen, the cursor appears at
    // its new place at once.
    if (now - c.changed < kCursorGlide && c.previous.kind != CursorTargetKind::None) {
      if (auto from = resolve_cursor_point(image, *s.view_camera, c.previous)) point = glide_point(*from, *point, now - c.changed);
    }
    const CursorLook look = cursor_look(c, now, turn_running);
    const CursorPicture& pic = cursor_picture(look.shape, scale);
    // The hot point is stored in pixels and divided by the scale to get points: the arrow's 6
    // pixels at scale 2 are 3 points, which puts its tip exactly on the target.
    const float x0 = (*point)[0] - pic.hot_x / float(scale), y0 = (*point)[1] - pic.hot_y / float(scale);
    paint_picture(painter, pic, x0, y0, float(scale), cursor_colour(c.owner).value_or(ui::Rgba{255, 255, 255, 255}),
                  look.opacity);
    if (look.label) paint_label(painter, s, c, *point, look.shape, look.opacity);
  }
}

}  // namespace hv::editor
