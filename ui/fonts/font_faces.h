#pragma once
// The kit's faces and families as data: which face is which, in which order
// a family falls back, and the icon code points the kit draws.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hv::ui {

// The families widgets pick from; a family is an ordered list of faces and a
// glyph missing from one face comes from the next.
enum class FontFamily : uint8_t {
  Proportional,
  Monospace,
  FiraMedium,
  FiraSemibold,
  FiraDisplay,
  MaterialIcons,
  MaterialIconsOutlined,
  // The slanted cuts of the text families, for italics in rich text.
  ProportionalItalic,
  FiraMediumItalic,
  FiraSemiboldItalic,
};
inline constexpr int kFontFamilyCount = 10;

const char* font_family_name(FontFamily family);
// The slanted family of a text family; a family without a slanted cut
// (monospace, icons) answers itself.
FontFamily italic_family(FontFamily family);

struct FontFace {
  std::string name;
  std::span<const uint8_t> data;
  // Downward glyph shift as a fraction of the font size.
  float shift_down = 0;
  // Icon faces carry only the kit's icon code points; text faces leave the
  // private-use area out, where some text faces have glyphs of their own.
  bool icons = false;

  bool operator==(const FontFace& other) const {
    return name == other.name && data.data() == other.data.data() && data.size() == other.data.size() &&
           shift_down == other.shift_down && icons == other.icons;
  }
};

struct FontDefinitions {
  std::vector<FontFace> faces;
  std::array<std::vector<std::string>, kFontFamilyCount> families;

  bool operator==(const FontDefinitions&) const = default;
};

// The kit's faces and families, built from an empty set the way every
// installation builds them.
FontDefinitions kit_font_definitions();

// The 103 code points both icon faces map.
std::span<const char32_t> kit_icon_code_points();

// Code points of the kit's icons that the packaged icon face lacks, each
// drawn with the glyph of the same meaning.
struct IconRemap {
  char32_t code_point;
  char32_t drawn_as;
};
std::span<const IconRemap> kit_icon_remaps();

}  // namespace hv::ui
