#include "ui/fonts/font_atlas.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>
#include <vector>

namespace hv::ui {

namespace {

constexpr float kBakedSizes[kBakedSizeCount] = {12, 13, 14, 16, 20, 24};

// Latin, Greek and Cyrillic text (the text faces' letters: names and
// scripts are written in them) and the punctuation and signs the program's
// texts use; never the private-use area, where the icon faces answer.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x017F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2010, 0x2027, 0x2030, 0x205E,
    0x20AC, 0x20AC, 0x2190, 0x2193, 0x2212, 0x2212, 0x2713, 0x2715, 0,
};

// Every icon code point, and the stand-ins of those the face lacks, as
// single-point ranges.
const std::vector<ImWchar>& icon_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> points;
    for (char32_t c : kit_icon_code_points()) points.push_back(static_cast<ImWchar>(c));
    for (const IconRemap& r : kit_icon_remaps()) points.push_back(static_cast<ImWchar>(r.drawn_as));
    std::sort(points.begin(), points.end());
    std::vector<ImWchar> out;
    for (ImWchar p : points) {
      out.push_back(p);
      out.push_back(p);
    }
    out.push_back(0);
    return out;
  }();
  return ranges;
}

const FontFace* find_face(const FontDefinitions& defs, const std::string& name) {
  for (const FontFace& face : defs.faces)
    if (face.name == name) return &face;
  return nullptr;
}

}  // namespace

std::span<const float> baked_font_sizes() { return kBakedSizes; }

ImFont* FontSet::font(FontFamily family, float size) const {
  const auto& row = fonts[static_cast<int>(family)];
  for (int i = 0; i < kBakedSizeCount; ++i)
    if (kBakedSizes[i] >= size) return row[i];
  return row[kBakedSizeCount - 1];
}

FontSet build_font_atlas(ImFontAtlas& atlas, const FontDefinitions& defs, float density) {
  atlas.Clear();
  // The texture ends where the glyphs do: a height rounded up to a power of
  // two would leave nearly half of it empty, to be converted, copied and
  // uploaded all the same.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  FontSet set;
  for (int f = 0; f < kFontFamilyCount; ++f) {
    for (int s = 0; s < kBakedSizeCount; ++s) {
      ImFont* font = nullptr;
      for (const std::string& name : defs.families[f]) {
        const FontFace* face = find_face(defs, name);
        if (!face) continue;
        ImFontConfig cfg;
        // The data is the program's own, never the atlas's to free.
        cfg.FontDataOwnedByAtlas = false;
        cfg.MergeMode = font != nullptr;
        const float pixels = kBakedSizes[s] * density;
        cfg.GlyphOffset.y = face->shift_down * pixels;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        std::snprintf(cfg.Name, sizeof cfg.Name, "%s %g", name.c_str(), kBakedSizes[s]);
        ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(face->data.data()),
                                                   static_cast<int>(face->data.size()), pixels, &cfg,
                                                   face->icons ? icon_ranges().data() : kTextRanges);
        if (!font) font = added;
      }
      set.fonts[f][s] = font;
    }
  }
  atlas.Build();
  for (auto& row : set.fonts)
    for (ImFont* font : row) {
      if (!font) continue;
      font->Scale = 1 / density;
      for (const IconRemap& r : kit_icon_remaps())
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(r.drawn_as)))
          font->AddRemapChar(static_cast<ImWchar>(r.code_point), static_cast<ImWchar>(r.drawn_as));
    }
  return set;
}

}  // namespace hv::ui
