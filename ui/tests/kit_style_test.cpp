/*
 * Pins down the look and the shared state of the UI kit: theme colours, installed style, fonts,
 * flags, kept values and pictures. Plain functions such as dark_theme() and kit_font_definitions()
 * are checked directly, while the rest runs inside a test::HeadlessUi, which gives the test an
 * ImGui context and installs the style unless told not to. After that the tests read kit_record(),
 * where installation, density changes and kept values leave their results. A HeadlessUi therefore
 * has to exist before any call that works on the context, and statements after it often depend on
 * the state the earlier ones left.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>

#include "ui/tests/headless_pass.h"

namespace hv::ui {
namespace {

// Eight lower-case digits in the order red, green, blue, alpha, so {0x24, 0x25, 0x28, 0xff}
// becomes "242528ff". The buffer holds nine chars because snprintf also writes the terminating
// zero, and the table below must use the same lower-case form to compare equal.
std::string hex(Rgba c) {
  char out[9];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  return out;
}

// One expected colour in both modes, written the way hex() prints it, so a failed comparison shows
// two readable strings.
struct ThemeRow {
  const char* name;
  const char* dark;
  const char* light;
};

// Position matters as much as content: row i is compared with colour i of both themes and with
// theme_colour_name(i). A colour inserted in the middle of the theme needs its row at the same
// place here, or each later row fails too.
constexpr ThemeRow kThemeRows[] = {
    {"bg", "242528ff", "ececeeff"},
    {"base", "1b1c1eff", "f7f7f8ff"},
    {"surface", "2a2b2eff", "e4e5e8ff"},
    {"hover", "303236ff", "dcdde1ff"},
    {"active", "33353aff", "dddee2ff"},
    {"border", "34363bff", "c5c7ccff"},
    {"border_strong", "45474dff", "b0b2b8ff"},
    {"text", "e2e3e5ff", "17181aff"},
    {"muted", "a7aab0ff", "4b4e54ff"},
    {"faint", "72757bff", "6b6e75ff"},
    {"accent", "ef9b47ff", "ef9b47ff"},
    {"accent_light", "f3ae66ff", "f3ae66ff"},
    {"accent_dark", "d9843aff", "d9843aff"},
    {"accent_icon", "ef9b47ff", "ef9b47ff"},
    {"accent_soft", "42372dff", "f0e4d6ff"},
    {"dark_ink", "1b1c1eff", "17181aff"},
    {"danger", "ef6a5fff", "ef6a5fff"},
    {"danger_soft", "402f30ff", "f3e4e3ff"},
    {"success", "62bf6aff", "62bf6aff"},
    {"warning", "f8de73ff", "e2bd4fff"},
    {"warning_soft", "3d3b31ff", "f2eee1ff"},
    {"field_bg", "17181aff", "ffffffff"},
    {"field_border", "2d2f33ff", "c5c7ccff"},
    {"shade", "0f1011ff", "c5c7ccff"},
    {"control", "33353aff", "dddee2ff"},
    {"control_hover", "3c3e44ff", "d4d5daff"},
    {"primary", "4a4d54ff", "d8d9deff"},
    {"primary_hover", "55585fff", "cdced4ff"},
    {"primary_border", "62656dff", "b0b2b8ff"},
    {"accent_muted", "9e6c3bff", "c48a45ff"},
    {"progress", "62bf6aff", "62bf6aff"},
    {"success_soft", "2b3730ff", "e4ede6ff"},
    {"axis_x", "e0544cff", "e0544cff"},
    {"axis_y", "78bd45ff", "78bd45ff"},
    {"axis_z", "4d8ef0ff", "4d8ef0ff"},
    {"highlight", "f0e2b8ff", "f0e2b8ff"},
    {"swatch_1", "a9bccfff", "a9bccfff"},
    {"swatch_2", "67c2c4ff", "67c2c4ff"},
    {"swatch_3", "b3aca1ff", "b3aca1ff"},
    {"swatch_4", "c6a2e3ff", "c6a2e3ff"},
    {"swatch_5", "9fb7a6ff", "9fb7a6ff"},
    {"swatch_6", "e59a6bff", "e59a6bff"},
    {"agent_added", "9fd3a4ff", "9fd3a4ff"},
    {"agent_changed", "a9c4f2ff", "a9c4f2ff"},
    {"hue_1", "9fb7a6ff", "5a8f72ff"},
    {"hue_2", "7fb7d9ff", "3a7db5ff"},
    {"hue_3", "d98fa3ff", "b85a72ff"},
    {"hue_4", "5fbfb0ff", "3a9e92ff"},
    {"hue_5", "93c78dff", "5c9a56ff"},
    {"hue_6", "a9c4f2ff", "5a82c4ff"},
    {"hue_7", "a3b86cff", "7a9348ff"},
    {"code_1", "7aa7e6ff", "a85a2eff"},
    {"code_2", "9ccb8fff", "3d7a3aff"},
    {"code_3", "9fdcc8ff", "2e7a6aff"},
    {"code_4", "e09a82ff", "8a6b2aff"},
    {"code_5", "7e8288ff", "6b6e75ff"},
    {"code_6", "8fa38aff", "5a7355ff"},
    {"code_7", "d8c38aff", "2e6a9eff"},
    {"code_8", "6cc4d9ff", "1f7a8cff"},
    {"code_9", "5fbfb0ff", "2a7a6eff"},
    {"code_10", "a9c1dcff", "3a7a88ff"},
    {"code_11", "d98fa3ff", "9a4a62ff"},
    {"code_12", "a3b86cff", "667a2eff"},
    {"code_13", "c3c6ccff", "4b4e54ff"},
    {"code_14", "a7aab0ff", "4b4e54ff"},
    {"code_15", "2a2b2eff", "f2f2f4ff"},
    {"code_16", "4a3e24ff", "ede2cdff"},
    {"code_17", "705928ff", "e5d4b0ff"},};

TEST(Theme, BothThemesHoldTheSixtyEightColoursInOrder) {
  // Fatal on purpose: the loop runs to kThemeColourCount and indexes this table, so a shorter
  // table would be read past its end.
  ASSERT_EQ(std::size(kThemeRows), size_t(kThemeColourCount));
  const Theme dark = dark_theme(), light = light_theme();
  for (int i = 0; i < kThemeColourCount; ++i) {
    SCOPED_TRACE(kThemeRows[i].name);
    EXPECT_STREQ(theme_colour_name(i), kThemeRows[i].name);
    EXPECT_EQ(hex(theme_colours(dark)[i]), kThemeRows[i].dark);
    EXPECT_EQ(hex(theme_colours(light)[i]), kThemeRows[i].light);
  }
}

// Mixes the two themes to show which field counts. A light theme given the dark background reads
// as dark although its other colours stay light.
TEST(Theme, ModeIsDecidedByTheBackgroundAlone) {
  EXPECT_TRUE(theme_is_dark(dark_theme()));
  EXPECT_FALSE(theme_is_dark(light_theme()));
  Theme light_but_dark_bg = light_theme();
  light_but_dark_bg.bg = dark_theme().bg;
  EXPECT_TRUE(theme_is_dark(light_but_dark_bg));
  Theme dark_alpha_off = dark_theme();
  // Alpha belongs to the comparison: the dark background at 0xfe instead of 0xff no longer counts
  // as dark.
  dark_alpha_off.bg.a = 0xfe;
  EXPECT_FALSE(theme_is_dark(dark_alpha_off));
}

// The dark text wins ties and light fills; white wins on dark and saturated
// fills where the dark text's ratio falls below white's.
TEST(Theme, ContrastTextColourPicksTheBetterOfTheDarkTextAndWhite) {
  // The two greys close in on the point where the answer flips. By the WCAG contrast formula,
  // 0x808080 has about 4.3 against the dark text and 3.9 against white, so dark wins, while
  // 0x6A6A6A has about 3.2 against 5.4, so white wins. The fills carry no alpha; they are plain
  // 0xRRGGBB.
  const struct {
    uint32_t fill, text;
  } cases[] = {
      {0xFFFFFF, 0x1B1C1E}, {0x000000, 0xFFFFFF}, {0xEF9B47, 0x1B1C1E}, {0x1B1C1E, 0xFFFFFF},
      {0x0000FF, 0xFFFFFF}, {0xFFFF00, 0x1B1C1E}, {0x808080, 0x1B1C1E}, {0x6A6A6A, 0xFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(contrast_text_colour(c.fill), c.text) << std::hex << c.fill;
}

TEST(UiTheme, IsDarkBeforeInstallationAndForAForeignRecord) {
  // Passing false leaves the style uninstalled, so the light theme given here must not show up and
  // ui_theme() has to fall back to the dark one.
  test::HeadlessUi ui(light_theme(), false);
  EXPECT_EQ(ui_theme(), dark_theme());
  int foreign = 7;
  // UserData may belong to somebody else. A pointer to an int must be recognised as not being the
  // kit's record, rather than read as a theme.
  ImGui::GetIO().UserData = &foreign;
  EXPECT_EQ(ui_theme(), dark_theme());
  // `foreign` is declared after `ui` and so is destroyed before it; without this line the context
  // would hold a dangling pointer while it is torn down.
  ImGui::GetIO().UserData = nullptr;
}

TEST(InstallUiStyle, StoresTheThemeAndEditsTheStyleOfItsMode) {
  test::HeadlessUi ui(light_theme());
  EXPECT_EQ(ui_theme(), light_theme());
  EXPECT_FALSE(kit_record()->dark);
  // Colors holds floats and the theme holds bytes, so the style colour is packed back to 32 bits
  // before comparing, which avoids comparing floats exactly.
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]), col32(light_theme().bg));
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 8);
  EXPECT_EQ(ImGui::GetStyle().FrameRounding, 3);

  // Installs a second, mixed theme over the first. The mode follows the new background, yet the
  // theme is stored whole, with its light colours intact, instead of being swapped for the stock
  // dark theme.
  Theme dark_bg = light_theme();
  dark_bg.bg = dark_theme().bg;
  install_ui_style(dark_bg);
  EXPECT_TRUE(kit_record()->dark);
  EXPECT_EQ(ui_theme(), dark_bg);
}

// Counts the hooks the kit has put on the context. They are recognised by owner, the hash of a
// fixed string, so the text here has to stay identical to the one used at registration or the
// count drops to zero.
int hand_hooks(ImGuiContext* ctx) {
  int n = 0;
  for (const ImGuiContextHook& hook : ctx->Hooks)
    if (hook.Owner == ImHashStr("halvern-ui hand cursor")) ++n;
  return n;
}

TEST(InstallUiStyle, ASecondInstallationChangesNothing) {
  test::HeadlessUi ui;
  // A copy, not a reference: the record is the same object after the second installation, and
  // comparing it with itself would prove nothing.
  const FontDefinitions first = kit_record()->installed_fonts;
  ImTextureID atlas_pixels = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // ImGui hands out a pointer to the atlas's own pixel buffer. Getting the same address after the
  // second installation shows that the atlas was not baked again.
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  atlas_pixels = pixels;

  install_ui_style(dark_theme());
  const KitRecord& record = *kit_record();
  EXPECT_EQ(record.atlas_builds, 1);
  EXPECT_EQ(record.installed_fonts, first);
  // A second hook would run the same cursor work twice in a frame, so installation has to notice
  // that its hook is already there.
  EXPECT_EQ(hand_hooks(ui.context()), 1);
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  EXPECT_EQ(static_cast<ImTextureID>(pixels), atlas_pixels);

  // Both lists begin with the family's own text face. Monospace then adds the regular face, while
  // the proportional family adds the two icon faces, which is what lets icons and words share a
  // string.
  const auto& mono = record.installed_fonts.families[static_cast<int>(FontFamily::Monospace)];
  EXPECT_EQ(mono, (std::vector<std::string>{"fira-code", "fira-regular"}));
  const auto& prop = record.installed_fonts.families[static_cast<int>(FontFamily::Proportional)];
  EXPECT_EQ(prop, (std::vector<std::string>{"fira-regular", "material-icons", "material-icons-outlined"}));
}

// The checks below address faces by index, so the order of this name list is part of the contract:
// 0 to 4 are upright text, 5 and 6 icons, 7 to 9 italics.
TEST(Fonts, FamiliesListTheirFacesInOrder) {
  const FontDefinitions defs = kit_font_definitions();
  std::vector<std::string> names;
  for (const FontFace& face : defs.faces) names.push_back(face.name);
  EXPECT_EQ(names, (std::vector<std::string>{"fira-regular", "fira-medium", "fira-semibold", "fira-display",
                                             "fira-code", "material-icons", "material-icons-outlined",
                                             "fira-regular-italic", "fira-medium-italic",
                                             "fira-semibold-italic"}));
  // Display is the semibold data; icon faces sit 0.05 of the size lower.
  EXPECT_EQ(defs.faces[3].data.data(), defs.faces[2].data.data());
  // The shift is a fraction of the font size, so at 16 points an icon sits 0.8 lower, while text
  // faces stay on their line.
  EXPECT_EQ(defs.faces[5].shift_down, 0.05f);
  EXPECT_EQ(defs.faces[0].shift_down, 0.0f);
  // These families hold a single face that bears the family's own name, so font_family_name()
  // doubles as the expected face name.
  for (FontFamily f : {FontFamily::FiraMedium, FontFamily::FiraSemibold, FontFamily::FiraDisplay,
                       FontFamily::MaterialIcons, FontFamily::MaterialIconsOutlined})
    EXPECT_EQ(defs.families[static_cast<int>(f)], std::vector<std::string>{font_family_name(f)});
  // Italic families do not follow that naming rule; ProportionalItalic, for instance, holds
  // "fira-regular-italic", so the pairs are spelled out.
  const std::pair<FontFamily, const char*> slanted[] = {{FontFamily::ProportionalItalic, "fira-regular-italic"},
                                                        {FontFamily::FiraMediumItalic, "fira-medium-italic"},
                                                        {FontFamily::FiraSemiboldItalic, "fira-semibold-italic"}};
  for (const auto& [f, face] : slanted)
    EXPECT_EQ(defs.families[static_cast<int>(f)], std::vector<std::string>{face});
  // Every italic face is a face of its own, not an upright one again.
  for (std::size_t i = 7; i < defs.faces.size(); ++i)
    for (std::size_t k = 0; k < 7; ++k) EXPECT_NE(defs.faces[i].data.data(), defs.faces[k].data.data());
}

TEST(Fonts, EveryIconDrawsInTheProportionalAndIconFamiliesButNotInNamedTextFamilies) {
  test::HeadlessUi ui;
  const FontSet& fonts = kit_record()->fonts;
  // Covers each baked size, as a glyph present at one size says nothing about another: every size
  // is a font with its own glyph table.
  for (float size : baked_font_sizes()) {
    for (char32_t c : kit_icon_code_points()) {
      SCOPED_TRACE(testing::Message() << std::hex << uint32_t(c) << " at " << std::dec << size);
      for (FontFamily f : {FontFamily::Proportional, FontFamily::MaterialIcons, FontFamily::MaterialIconsOutlined})
        EXPECT_NE(fonts.font(f, size)->FindGlyphNoFallback(ImWchar(c)), nullptr) << font_family_name(f);
      // FindGlyph would return the fallback glyph for a missing point and hide the difference,
      // hence the NoFallback lookup. Icons drawn with a named text family must come out missing,
      // so callers have to choose an icon family or the proportional one.
      EXPECT_EQ(fonts.font(FontFamily::FiraMedium, size)->FindGlyphNoFallback(ImWchar(c)), nullptr);
    }
  }
  // A remapped point draws its stand-in's glyph; text in the proportional
  // family still comes from the text face.
  ImFont* icons = fonts.font(FontFamily::MaterialIcons, 16);
  // Equal pointers mean both code points lead to one glyph entry, not to two that merely look
  // alike.
  EXPECT_EQ(icons->FindGlyphNoFallback(0xE668), icons->FindGlyphNoFallback(0xE5CA));
  ImFont* prop = fonts.font(FontFamily::Proportional, 13);
  EXPECT_NE(prop->FindGlyphNoFallback('A'), nullptr);
  EXPECT_EQ(icons->FindGlyphNoFallback('A'), nullptr);
}

TEST(Fonts, WeightsAndStylesPickTheirFamilies) {
  test::HeadlessUi ui;
  const FontSet& fonts = kit_record()->fonts;
  // Fonts are compared by address. At 13 points the display weight resolves to the semibold font,
  // although ui_font_family() below still reports FiraDisplay for it; the two functions answer
  // different questions.
  EXPECT_EQ(ui_font(13, FontWeight::Display).font, fonts.font(FontFamily::FiraSemibold, 13));
  EXPECT_EQ(ui_font(13, FontWeight::Regular).font, fonts.font(FontFamily::Proportional, 13));
  EXPECT_EQ(ui_font(13, FontWeight::Medium).font, fonts.font(FontFamily::FiraMedium, 13));
  EXPECT_EQ(ui_font_family(FontWeight::Display), FontFamily::FiraDisplay);
  EXPECT_EQ(ui_font_family(FontWeight::Semibold), FontFamily::FiraSemibold);
  EXPECT_EQ(ui_font_family(FontWeight::Medium), FontFamily::FiraMedium);
  EXPECT_EQ(icon_font_family(IconStyle::Outlined), FontFamily::MaterialIconsOutlined);
  // An icon without a style of its own falls back to the filled family instead of failing.
  EXPECT_EQ(icon_font_family(IconStyle::None), FontFamily::MaterialIcons);
  // Text styles fix the size as well as the family: 12 for monospace, 20 for headings, 13 for
  // buttons. Body has to be ImGui's default font, so that a widget that pushes no font still draws
  // body text.
  EXPECT_EQ(text_style_font(TextStyle::Monospace).font, fonts.font(FontFamily::Monospace, 12));
  EXPECT_EQ(text_style_font(TextStyle::Heading).font, fonts.font(FontFamily::FiraSemibold, 20));
  EXPECT_EQ(text_style_font(TextStyle::Button).font, fonts.font(FontFamily::FiraMedium, 13));
  EXPECT_EQ(text_style_font(TextStyle::Body).font, ImGui::GetIO().FontDefault);
  // Display renders the semibold glyphs.
  EXPECT_EQ(fonts.font(FontFamily::FiraDisplay, 20)->FindGlyph('W')->AdvanceX,
            fonts.font(FontFamily::FiraSemibold, 20)->FindGlyph('W')->AdvanceX);
}

// Names and scripts written in Greek or Cyrillic show their letters, not
// the stand-in mark, in every text family.
TEST(Fonts, TheTextFamiliesHaveGreekAndCyrillicLetters) {
  test::HeadlessUi ui;
  const FontSet& fonts = kit_record()->fonts;
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::FiraMedium,
                            FontFamily::FiraSemibold, FontFamily::ProportionalItalic})
    for (ImWchar letter : {ImWchar(0x0434), ImWchar(0x0416), ImWchar(0x0394), ImWchar(0x03C9)})
      EXPECT_NE(fonts.font(family, 13)->FindGlyphNoFallback(letter), nullptr)
          << "family " << int(family) << ", U+" << std::hex << int(letter);
}

TEST(UiFlags, DefaultsAndTypedRoomyRows) {
  test::HeadlessUi ui;
  EXPECT_FALSE(reduced_motion());
  EXPECT_TRUE(seam_pills());
  EXPECT_FALSE(roomy_rows());
  // Each flag is set to the opposite of its default, so a setter that did nothing would be caught.
  set_ui_flag(ui_flag_id(kReducedMotionFlag), true);
  set_ui_flag(ui_flag_id(kSeamPillsFlag), false);
  EXPECT_TRUE(reduced_motion());
  EXPECT_FALSE(seam_pills());
  // A plain bool under the roomy rows id is not a roomy rows value.
  set_ui_flag(ui_flag_id("halvern-ui roomy rows"), true);
  EXPECT_FALSE(roomy_rows());
  // The proper setter must win over the plain bool stored under the same id just before.
  set_roomy_rows(true);
  EXPECT_TRUE(roomy_rows());
}

// What a widget keeps lives while some pass uses it; an area no longer
// drawn lets go of its values.
TEST(KitMemory, AValueNoPassUsesIsForgotten) {
  test::HeadlessUi ui;
  // `used` is looked up in nearly every pass and `left` is not touched after the first, so the two
  // differ just in how recently they were used.
  const ImGuiID used = 1, left = 2;
  ui.pass([&] {
    EXPECT_FALSE(kit_memory<int>(used));
    *set_kit_memory(used, 0) += 1;
    // Stored as an int, so asking for a float under the same id must give null rather than
    // reinterpret the bytes.
    set_kit_memory(left, 7);
    EXPECT_FALSE(kit_memory<float>(left)) << "another type reads as absent";
  });
  const auto passes = [&](int n) {
    for (int i = 0; i < n; ++i)
      ui.pass([&] {
        // kit_memory returns a pointer into the store, so the increment changes the kept value
        // without setting it again. The lookup is also what counts as use and keeps the entry
        // alive.
        if (int* kept = kit_memory<int>(used)) ++*kept;
      });
  };
  // Stops 60 passes short of the limit, so that the next pass can still find the idle value.
  passes(kKitMemoryFrames - 60);
  // Looks into the map directly instead of calling kit_memory, because a lookup could renew the
  // very entry whose ageing is being tested.
  ui.pass([&] { EXPECT_TRUE(kit_record()->memory.contains(left)) << "not yet"; });
  passes(120);
  ui.pass([&] {
    ASSERT_TRUE(kit_memory<int>(used));
    // The first pass leaves 1, then come kKitMemoryFrames - 60 increments and 120 more, which
    // gives kKitMemoryFrames + 61. The pass that checked `left` adds nothing.
    EXPECT_EQ(*kit_memory<int>(used), kKitMemoryFrames + 61) << "changed in place, pass after pass";
    EXPECT_FALSE(kit_memory<int>(left));
    EXPECT_EQ(kit_record()->memory.size(), 1u);
  });
}

// Glyphs baked for two pixels a point keep every size in points: text
// measures as it did, the toolkit's own font size is unchanged, and the
// glyphs carry twice the pixels.
TEST(Fonts, ABakedDensityKeepsSizesInPoints) {
  test::HeadlessUi ui;
  const KitFont body = text_style_font(TextStyle::Body);
  // Taken down as plain numbers at normal density, so nothing after the rebake has to reach into
  // the old font.
  const float plain_width = body.font->CalcTextSizeA(body.size, FLT_MAX, 0, "Workshop").x;
  const float plain_glyph = body.font->FindGlyph('W')->X1 - body.font->FindGlyph('W')->X0;
  set_font_density(2);
  // Installation baked the atlas once and the new density bakes it a second time.
  EXPECT_EQ(kit_record()->atlas_builds, 2);
  const KitFont dense = text_style_font(TextStyle::Body);
  // FontSize is in baked pixels: 13 points times 2 gives 26. Layout must use the size in points
  // that KitFont carries.
  EXPECT_FLOAT_EQ(dense.font->FontSize, 26);
  // Advances may round differently in the two bakes, so the widths agree to within 0.6 of a point,
  // not exactly.
  EXPECT_NEAR(dense.font->CalcTextSizeA(dense.size, FLT_MAX, 0, "Workshop").x, plain_width, 0.6f);
  const ImFontGlyph* w = dense.font->FindGlyph('W');
  // Glyph corners are in baked pixels; dividing by 26 and multiplying by 13 brings them back to
  // points.
  EXPECT_NEAR((w->X1 - w->X0) / dense.font->FontSize * 13, plain_glyph, 0.6f) << "drawn at 13 points";
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  EXPECT_GT(width * height, 0);
  ui.pass([&] {
    ImGui::PushFont(dense.font);
    // ImGui multiplies the baked size by the font's scale when a font is pushed, so a factor of
    // one half has to cancel the doubled bake. Without it, widgets would lay out at 26.
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13) << "widgets lay out in points";
    ImGui::PopFont();
  });
  set_font_density(2);
  EXPECT_EQ(kit_record()->atlas_builds, 2) << "the same density bakes nothing";
  // Falling back to density 1 here would show up as a FontSize of 13.
  install_ui_style(dark_theme());
  EXPECT_FLOAT_EQ(text_style_font(TextStyle::Body).font->FontSize, 26) << "installed again, the density holds";
}

// A picture becomes a texture of the context once, by its name; its upload
// waits until a pass's output takes it.
TEST(KitTextures, APictureIsMadeOnceByItsName) {
  test::HeadlessUi ui;
  const std::vector<uint8_t> red(2 * 1 * 4, 200), blue(1 * 1 * 4, 90);
  ImTextureID a = kit_texture("halvern-mark-28x13", 2, 1, red);
  // The name alone decides. This call brings other pixels and still gets the first handle, and the
  // upload checked below holds the red ones.
  ImTextureID again = kit_texture("halvern-mark-28x13", 2, 1, blue);
  ImTextureID b = kit_texture("halvern-mark-42x19", 1, 1, blue);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(again, a);
  EXPECT_NE(b, a);
  // Taking the uploads empties the queue, so whoever takes them has to deliver them. They come in
  // the order the pictures were made.
  std::vector<KitTextureUpload> uploads = take_kit_texture_uploads();
  ASSERT_EQ(uploads.size(), 2u);
  // The handle is the upload's number cast to a pointer; it is an identifier and must not be
  // dereferenced.
  EXPECT_EQ(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(uploads[0].number)), a);
  EXPECT_EQ(uploads[0].width, 2u);
  EXPECT_EQ(uploads[0].rgba, red);
  EXPECT_EQ(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(uploads[1].number)), b);
  EXPECT_TRUE(take_kit_texture_uploads().empty()) << "taken once";
  EXPECT_EQ(kit_texture("halvern-mark-28x13", 2, 1, red), a);
  EXPECT_TRUE(take_kit_texture_uploads().empty()) << "made once for the context's life";
  // Numbers stand apart from the game UI's images ("G") and the font atlas.
  EXPECT_EQ(uploads[0].number >> 56, 0x4Bu);
}

}  // namespace
}  // namespace hv::ui
