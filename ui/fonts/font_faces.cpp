#include "ui/fonts/font_faces.h"

#include <algorithm>

extern "C" {
// Each array is declared without a length, so its size symbol is the only source of the byte
// count; the two must be passed as a pair.
extern const uint8_t hv_ui_face_inter_regular_data[];
extern const uint64_t hv_ui_face_inter_regular_size;
extern const uint8_t hv_ui_face_inter_medium_data[];
extern const uint64_t hv_ui_face_inter_medium_size;
extern const uint8_t hv_ui_face_inter_semibold_data[];
extern const uint64_t hv_ui_face_inter_semibold_size;
extern const uint8_t hv_ui_face_fira_code_data[];
extern const uint64_t hv_ui_face_fira_code_size;
extern const uint8_t hv_ui_face_material_icons_data[];
extern const uint64_t hv_ui_face_material_icons_size;
extern const uint8_t hv_ui_face_inter_italic_data[];
extern const uint64_t hv_ui_face_inter_italic_size;
extern const uint8_t hv_ui_face_inter_medium_italic_data[];
extern const uint64_t hv_ui_face_inter_medium_italic_size;
extern const uint8_t hv_ui_face_inter_semibold_italic_data[];
extern const uint64_t hv_ui_face_inter_semibold_italic_size;
}

namespace hv::ui {

namespace {

// Includes the code points the packaged face lacks, such as 0xE668; those show only through their
// entry in kIconRemaps.
constexpr char32_t kIconCodePoints[] = {
    0xE034, 0xE037, 0xE043, 0xE047, 0xE0C9, 0xE145, 0xE14D, 0xE15A, 0xE15B, 0xE161, 0xE166, 0xE16C, 0xE16F,
    0xE1B8, 0xE226, 0xE250, 0xE2C7, 0xE2C8, 0xE2DB, 0xE313, 0xE316, 0xE31D, 0xE3A5, 0xE3AE, 0xE3B4, 0xE3C6,
    0xE3E0, 0xE3EC, 0xE3F4, 0xE40A, 0xE41A, 0xE429, 0xE564, 0xE5C4, 0xE5C8, 0xE5CC, 0xE5CD, 0xE5CE, 0xE5CF,
    0xE5D3, 0xE5D5, 0xE5D8, 0xE5DB, 0xE648, 0xE668, 0xE66B, 0xE72C, 0xE73C, 0xE7F5, 0xE80B, 0xE836, 0xE86F,
    0xE873, 0xE87B, 0xE881, 0xE88E, 0xE899, 0xE89C, 0xE89E, 0xE89F, 0xE8AF, 0xE8B8, 0xE8F4, 0xE8F5, 0xE90F,
    0xE92E, 0xE97A, 0xE9A2, 0xE9B2, 0xE9BA, 0xE9E0, 0xE9E4, 0xEA19, 0xEA21, 0xEA3C, 0xEA4D, 0xEAD3, 0xEB82,
    0xEB8E, 0xEF42, 0xEF6B, 0xEF7A, 0xEFC9, 0xEFFD, 0xF00B, 0xF053, 0xF083, 0xF08C, 0xF097, 0xF09A, 0xF0BE,
    0xF0D3, 0xF108, 0xF190, 0xF19E, 0xF1CE, 0xF1FC, 0xF4C5, 0xF720, 0xF7E4, 0xF7E5, 0xF7E6, 0xF8B6,
};
static_assert(std::size(kIconCodePoints) == 103);

// The packaged face is an older cut of the icon set: these code points are
// newer names for icons it has under an older code point.
constexpr IconRemap kIconRemaps[] = {
    {0xE668, 0xE5CA},  // check
    {0xE72C, 0xE574},  // category
    {0xEF7A, 0xE8B6},  // search
    {0xEFC9, 0xE9FE},  // view_in_ar
    {0xF0BE, 0xE876},  // done
    {0xF0D3, 0xE7FD},  // person
    {0xF190, 0xE6E1},  // show_chart
    {0xF4C5, 0xF082},  // vrpano
    {0xF720, 0xE24D},  // insert_drive_file
    {0xF7E4, 0xF114},  // view_sidebar
    {0xF7E5, 0xE949},  // vertical_split
    {0xF7E6, 0xE06C},  // call_to_action
    {0xF8B6, 0xE000},  // error
};

// Indexed by the enum's value, so the order must follow FontFamily. A family added without a name
// here would leave a null pointer at its place.
constexpr const char* kFamilyNames[kFontFamilyCount] = {
    "proportional", "monospace", "fira-medium", "fira-semibold", "fira-display", "material-icons",
    "material-icons-outlined", "proportional-italic", "fira-medium-italic", "fira-semibold-italic",
};

// A view, not a copy: the faces point straight at the linked bytes, which live as long as the
// program.
std::span<const uint8_t> embedded_face(const uint8_t* data, uint64_t size) { return {data, size}; }

void add_unique(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

const char* font_family_name(FontFamily family) { return kFamilyNames[static_cast<int>(family)]; }

// Slanted families fall to the default and answer themselves, so asking twice gives the same
// family as asking once.
FontFamily italic_family(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return FontFamily::ProportionalItalic;
    case FontFamily::FiraMedium: return FontFamily::FiraMediumItalic;
    case FontFamily::FiraSemibold:
    case FontFamily::FiraDisplay: return FontFamily::FiraSemiboldItalic;
    default: return family;
  }
}

std::span<const char32_t> kit_icon_code_points() { return kIconCodePoints; }
std::span<const IconRemap> kit_icon_remaps() { return kIconRemaps; }

FontDefinitions kit_font_definitions() {
  FontDefinitions defs;
  auto& families = defs.families;
  // The references this returns stay valid while faces are added, as the families sit in a fixed
  // array apart from the faces vector.
  auto family = [&](FontFamily f) -> std::vector<std::string>& { return families[static_cast<int>(f)]; };

  // The proportional family's faces before the text faces go in; the named
  // text families fall back to them as the proportional family does.
  const std::vector<std::string> fallback = family(FontFamily::Proportional);
  struct TextFace {
    const char* name;
    std::span<const uint8_t> data;
    FontFamily family;
  };
  // "fira-display" is the semibold cut again: a heading family of its own.
  const TextFace text_faces[] = {
      {"fira-regular", embedded_face(hv_ui_face_inter_regular_data, hv_ui_face_inter_regular_size),
       FontFamily::Proportional},
      {"fira-medium", embedded_face(hv_ui_face_inter_medium_data, hv_ui_face_inter_medium_size),
       FontFamily::FiraMedium},
      {"fira-semibold", embedded_face(hv_ui_face_inter_semibold_data, hv_ui_face_inter_semibold_size),
       FontFamily::FiraSemibold},
      {"fira-display", embedded_face(hv_ui_face_inter_semibold_data, hv_ui_face_inter_semibold_size),
       FontFamily::FiraDisplay},
  };
  for (const TextFace& face : text_faces) {
    // The name is only a lookup key, whatever the data symbol is called: "fira-regular" is bound
    // to hv_ui_face_inter_regular_data.
    defs.faces.push_back({face.name, face.data, 0, false});
    auto& list = family(face.family);
    // Replaces the list whole. The fallback was copied beforehand, so the first pass, which
    // rewrites the proportional list, cannot alter it; from empty definitions it is empty, and
    // each list here ends with one face.
    list = {face.name};
    list.insert(list.end(), fallback.begin(), fallback.end());
  }

  defs.faces.push_back({"fira-code", embedded_face(hv_ui_face_fira_code_data, hv_ui_face_fira_code_size), 0, false});
  auto& mono = family(FontFamily::Monospace);
  // Removing the name first keeps it from standing twice once it goes to the front. Here the list
  // starts empty and ends as "fira-code", "fira-regular".
  std::erase(mono, std::string("fira-code"));
  mono.insert(mono.begin(), "fira-code");
  mono.push_back("fira-regular");

  // Both icon styles are the one packaged face; the shift centres the glyphs
  // on the text's line.
  const auto icons = embedded_face(hv_ui_face_material_icons_data, hv_ui_face_material_icons_size);
  for (FontFamily f : {FontFamily::MaterialIcons, FontFamily::MaterialIconsOutlined}) {
    const std::string name = font_family_name(f);
    // The shift is a fraction of the size: at 20 pixels, 0.05 moves the glyphs down by 1 pixel.
    defs.faces.push_back({name, icons, 0.05f, true});
    family(f) = {name};
    // Appended after the text face, so letters come from "fira-regular" and icons from the faces
    // behind it.
    add_unique(family(FontFamily::Proportional), name);
  }

  const TextFace italic_faces[] = {
      {"fira-regular-italic", embedded_face(hv_ui_face_inter_italic_data, hv_ui_face_inter_italic_size),
       FontFamily::ProportionalItalic},
      {"fira-medium-italic", embedded_face(hv_ui_face_inter_medium_italic_data, hv_ui_face_inter_medium_italic_size),
       FontFamily::FiraMediumItalic},
      {"fira-semibold-italic",
       embedded_face(hv_ui_face_inter_semibold_italic_data, hv_ui_face_inter_semibold_italic_size),
       FontFamily::FiraSemiboldItalic},
  };
  for (const TextFace& face : italic_faces) {
    defs.faces.push_back({face.name, face.data, 0, false});
    // The slanted face stands alone, with no icon or other face to fall back to.
    family(face.family) = {face.name};
  }
  return defs;
}

}  // namespace hv::ui
