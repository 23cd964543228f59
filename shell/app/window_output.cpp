/*
 * Carries out what one UI pass asked for: it hands acceptable links to the system, then brings the
 * mouse cursor in line with the requested kind. apply drives everything and tries a picture from
 * the image cache first, falling back to an SDL system cursor when there is none or SDL can't
 * build it. The members remember what was last set, so an unchanged request returns early, and
 * losing the pointer clears that memory.
 */
#include "shell/app/window_output.h"

#include <SDL2/SDL.h>
// Vulkan's own types before SDL's stand-ins for them.
#include "render/gpu/vulkan.h"
#include <SDL2/SDL_vulkan.h>

#include <cctype>

#include "platform/text/ascii_case.h"

namespace hv::shell {

namespace {

// Pixels per point of the window: more than 1 where the system scales
// windows up.
float window_scale_factor(SDL_Window* window) {
  int points_w = 0, points_h = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(window, &points_w, &points_h);
  SDL_Vulkan_GetDrawableSize(window, &pixels_w, &pixels_h);
  // A size of zero gives no usable ratio, so the scale falls back to 1. Otherwise 3200 pixels over
  // 1600 points gives 2.
  if (points_w <= 0 || pixels_w <= 0) return 1;
  return static_cast<float>(pixels_w) / static_cast<float>(points_w);
}

bool pointer_inside(SDL_Window* window) { return SDL_GetMouseFocus() == window; }

SDL_Cursor* cursor_from_image(const CursorImage& image) {
  // The size check keeps SDL from reading past the buffer: a 32 x 32 picture must hold exactly
  // 4096 bytes. An empty picture fails too, since no hot spot lies inside it.
  if (!image.pixels || image.width > 2048 || image.height > 2048 || image.hot_x >= image.width ||
      image.hot_y >= image.height || image.pixels->size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  // The surface borrows the pixels without copying them, so they must outlive it; it is freed once
  // the cursor is made.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<char*>(image.pixels->data()), image.width,
                                                            image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hot_x, image.hot_y);
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

int system_cursor_for(ui::CursorKind kind) {
  using K = ui::CursorKind;
  switch (kind) {
    case K::Pointer: return SDL_SYSTEM_CURSOR_HAND;
    case K::Progress: return SDL_SYSTEM_CURSOR_WAITARROW;
    case K::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case K::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case K::Text:
    case K::VerticalText: return SDL_SYSTEM_CURSOR_IBEAM;
    case K::Move:
    case K::Grab:
    case K::Grabbing:
    case K::AllScroll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case K::NoDrop:
    case K::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case K::EwResize:
    case K::EResize:
    case K::WResize:
    case K::ColResize: return SDL_SYSTEM_CURSOR_SIZEWE;
    case K::NsResize:
    case K::NResize:
    case K::SResize:
    case K::RowResize: return SDL_SYSTEM_CURSOR_SIZENS;
    case K::NeswResize:
    case K::NeResize:
    case K::SwResize: return SDL_SYSTEM_CURSOR_SIZENESW;
    case K::NwseResize:
    case K::NwResize:
    case K::SeResize: return SDL_SYSTEM_CURSOR_SIZENWSE;
    // None would land here too, but show_system_cursor hides the cursor before asking.
    default: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no help cursor either
  }
}

bool link_may_open(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = text.substr(0, colon);
  if (!ascii_iequals(scheme, "http") && !ascii_iequals(scheme, "https")) return false;
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  const std::size_t host_end = rest.find_first_of("/?#");
  if (rest.substr(0, host_end).empty()) return false;
  // Control characters and blanks have no place in a URL; a system opener
  // might read them as a second argument.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

WindowOutput::~WindowOutput() {
  drop_custom_cursor();
  if (system_) SDL_FreeCursor(system_);
}

void WindowOutput::drop_custom_cursor() {
  if (custom_) SDL_FreeCursor(custom_);
  custom_ = nullptr;
  custom_pixels_.reset();
}

void WindowOutput::show_system_cursor(ui::CursorKind kind) {
  if (current_kind_ == kind) return;
  // Recorded before the cursor is made, so a kind SDL can't make is not tried again on each frame.
  current_kind_ = kind;
  if (kind == ui::CursorKind::None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_Cursor* made = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(system_cursor_for(kind)));
  if (!made) return;
  SDL_ShowCursor(SDL_ENABLE);
  SDL_SetCursor(made);
  // The old cursor is freed only after the new one is set, so the one on screen is not pulled
  // away.
  if (system_) SDL_FreeCursor(system_);
  system_ = made;
}

void WindowOutput::apply(SDL_Window* window, UiFrameOutput output) {
  // Links come before the pointer check, so they open even when the pointer is outside the window.
  for (const std::string& link : output.links)
    if (link_may_open(link)) (void)SDL_OpenURL(link.c_str());

  if (!window || !pointer_inside(window)) {
    // Set again when the pointer comes back.
    current_kind_.reset();
    drop_custom_cursor();
    return;
  }
  if (!scale_) scale_ = window_scale_factor(window);
  if (std::optional<CursorImage> image = images_.image_for(output.cursor, *scale_)) {
    // Compares the shared buffer's address, not its bytes. Holding custom_pixels_ keeps that
    // address from being reused by another picture.
    if (custom_ && custom_pixels_ == image->pixels) return;
    if (SDL_Cursor* made = cursor_from_image(*image)) {
      SDL_ShowCursor(SDL_ENABLE);
      SDL_SetCursor(made);
      drop_custom_cursor();
      custom_ = made;
      custom_pixels_ = image->pixels;
      // Forgets the system kind, or a later return to that same kind would be skipped as already
      // shown.
      current_kind_.reset();
      return;
    }
  }
  drop_custom_cursor();
  show_system_cursor(output.cursor);
}

}  // namespace hv::shell
