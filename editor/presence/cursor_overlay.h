#pragma once
// The cursors of the agent and of the other people in a live session over
// the Scene view: where each points, what it does (its shape for 3 s), fresh
// for 30 s with its label, faded to 35 % until 300 s, then gone; a 0.1 s
// glide after each change. Peers carry the palette colour of their peer id;
// the agent a pill with the brand mark.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/state/view_records.h"
#include "editor/values/view_ray.h"
#include "engine/camera/camera.h"
#include "ui/theme/theme.h"

namespace hv::editor {

struct EditorState;  // editor_state.h

inline constexpr std::chrono::seconds kCursorShapeFor{3}, kCursorFreshFor{30}, kCursorKeptFor{300};
inline constexpr std::chrono::milliseconds kCursorGlide{100};
inline constexpr float kFadedCursor = 0.35f;

struct CursorLook {
  float opacity = 1;
  bool label = true;
  std::uint8_t shape = 0;
};

// How a cursor shows `now`; the agent's cursor stays fresh and shows
// "working" while a chat turn runs.
CursorLook cursor_look(const RemoteCursor& cursor, EditorClock::time_point now, bool turn_running);

// A peer's colour, by its peer id ("peer:<id>"); none for the agent.
std::optional<ui::Rgba> cursor_colour(std::string_view owner);
ui::Rgba peer_colour(std::uint64_t peer);
// The marker kind of a peer's name tags: its place in the palette.
std::uint8_t peer_marker(std::uint64_t peer);
// A colour as 0xRRGGBB.
std::uint32_t rgb_number(ui::Rgba colour);

// The screen rectangle around a peer's selected entity (a box of `size`
// around `centre`, at least 0.1 on every axis), grown by 4 points; none
// when it reaches past the image.
std::optional<ScreenRect> peer_box_rect(const ScreenRect& image, const engine::Camera& camera, const Vec3f& centre,
                                        const Vec3f& size);

// A target's point on the screen: a window point by its fractions of the
// image, a world point through the camera; none behind the camera or
// outside the image.
std::optional<std::array<float, 2>> resolve_cursor_point(const ScreenRect& image, const engine::Camera& camera,
                                                         const CursorTarget& target);

// The point `elapsed` into the glide from `from` to `to` (smoothstep over 0.1 s).
std::array<float, 2> glide_point(std::array<float, 2> from, std::array<float, 2> to, std::chrono::nanoseconds elapsed);

// The boxes of the other people's selections in their colours with their
// names, then the cursors; removes cursors 300 s old.
void draw_remote_cursors(EditorState& s, const ScreenRect& image);

}  // namespace hv::editor
