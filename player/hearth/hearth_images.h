#pragma once
// The launcher's pictures by key ("world/skyreach", "hd/juno",
// "logo/mark-dark", …): the built-in copies compiled into the program, the
// override files under assets/hearth/ beside the executable, decoding to
// RGBA, one texture per key for the window's life, and the painters that
// place them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/hearth/launcher_images.h"

namespace hv::player {

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // straight alpha, rows from the top
};

// 4 × 4 of (53, 42, 37).
RgbaImage placeholder_image();

// PNG or JPEG, told by the bytes; anything else or a failure gives the
// placeholder.
RgbaImage decode_image_bytes(std::string_view bytes);

// "g01" … "g12" for the twelve worlds; none for any other id.
std::optional<std::string_view> world_art_stem(std::string_view world_id);

// The override file of a key, relative to the executable's folder.
std::optional<std::filesystem::path> override_file(std::string_view key);

// Every built-in key, and the encoded built-in copy of one (empty when the
// key has none).
std::span<const std::string_view> builtin_image_keys();
std::string_view builtin_image(std::string_view key);

// The picture of a key: the override beside `exe_folder` when it is a
// regular file (one that does not decode gives the placeholder), else the
// built-in copy, else the placeholder.
RgbaImage image_for_key(std::string_view key, const std::optional<std::filesystem::path>& exe_folder);

// The texture of a key, made on first use in this window; an empty one
// outside a launcher window.
LauncherTexture load_logo_images(std::string_view key);

struct UvRect {
  ImVec2 min{0, 0}, max{1, 1};
};
// The part of a tw × th texture that covers a w × h rectangle, centred.
UvRect cover_uv(float tw, float th, float w, float h);
// Where fit_image_bottom draws a tw × th picture inside `rect`.
ui::Rect fit_bottom_rect(float tw, float th, const ui::Rect& rect);

void round_image(ImDrawList* painter, std::string_view key, const ui::Rect& rect);
void fit_image_bottom(ImDrawList* painter, std::string_view key, const ui::Rect& rect, ui::Rgba tint);
// 20 high from `left`, centred on `centre_y`; returns its right edge.
float logo_mark(ImDrawList* painter, bool dark, float left, float centre_y);
void logo_lockup(bool dark, float left, float centre_y, float height);

}  // namespace hv::player
