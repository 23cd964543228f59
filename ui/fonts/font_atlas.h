#pragma once
// The kit's families baked into the toolkit's font atlas: one font per
// (family, size), later faces of a family merged in as fallbacks.

#include <array>
#include <span>

#include "ui/fonts/font_faces.h"

struct ImFont;
struct ImFontAtlas;

namespace hv::ui {

// The sizes (points) the atlas holds; a text drawn at another size takes the
// nearest baked size at or above it and is scaled.
std::span<const float> baked_font_sizes();
inline constexpr int kBakedSizeCount = 6;

struct FontSet {
  std::array<std::array<ImFont*, kBakedSizeCount>, kFontFamilyCount> fonts{};

  ImFont* font(FontFamily family, float size) const;
};

// Clears the atlas and bakes every family at every baked size, its glyphs
// at `density` pixels a point (the fonts scaled back, so that their sizes
// stay in points); icon code points the icon face lacks are mapped to their
// stand-ins.
FontSet build_font_atlas(ImFontAtlas& atlas, const FontDefinitions& defs, float density = 1);

}  // namespace hv::ui
