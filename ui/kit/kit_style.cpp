/*
 * Keeps one KitRecord per ImGui context, hung on IO.UserData, and derives from it the style, fonts
 * and cursor the widgets show. install_ui_style creates the record, builds the font atlas, writes
 * the theme into ImGuiStyle and hooks the end of the frame; set_font_density rebuilds the atlas
 * alone, and release_ui_style takes hook and record away. The theme and font lookups reach the
 * record through kit_record, and fall back to the dark theme or ImGui's current font where there
 * is none.
 */
#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

#include "ui/kit/kit.h"

namespace hv::ui {

namespace {

ImVec4 style_colour(Rgba c) { return ImGui::ColorConvertU32ToFloat4(col32(c)); }

// The ImGui preset goes first because it writes the whole colour table: the entries set below
// override it, and those not set here keep the preset's dark or light value. All values are
// absolute, so running this again for a new theme adds nothing up.
void edit_style(ImGuiStyle& style, const Theme& t, bool dark) {
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);

  style.ItemSpacing = {8, 4};
  style.FramePadding = {12, 4};
  style.WindowPadding = {20, 20};
  style.PopupBorderSize = 1;
  style.WindowBorderSize = 1;
  style.FrameBorderSize = 1;
  style.IndentSpacing = 16 + 8;
  style.ItemInnerSpacing = {8, 4};
  style.ScrollbarSize = 10;
  style.GrabMinSize = 12;
  style.WindowRounding = 4;
  style.PopupRounding = 4;
  style.ChildRounding = 4;
  style.FrameRounding = 3;
  style.GrabRounding = 3;
  style.ScrollbarRounding = 3;
  style.TabRounding = 3;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = style_colour(t.text);
  c[ImGuiCol_TextDisabled] = style_colour(t.faint);
  c[ImGuiCol_WindowBg] = style_colour(t.bg);
  c[ImGuiCol_ChildBg] = style_colour(t.bg);
  c[ImGuiCol_PopupBg] = style_colour(t.surface);
  c[ImGuiCol_Border] = style_colour(t.border_strong);
  c[ImGuiCol_BorderShadow] = {0, 0, 0, 0};
  c[ImGuiCol_FrameBg] = style_colour(t.control);
  c[ImGuiCol_FrameBgHovered] = style_colour(t.control_hover);
  c[ImGuiCol_FrameBgActive] = style_colour(t.active);
  c[ImGuiCol_TitleBg] = style_colour(t.surface);
  c[ImGuiCol_TitleBgActive] = style_colour(t.surface);
  c[ImGuiCol_TitleBgCollapsed] = style_colour(t.surface);
  c[ImGuiCol_MenuBarBg] = style_colour(t.surface);
  c[ImGuiCol_ScrollbarBg] = style_colour(t.field_bg);
  c[ImGuiCol_ScrollbarGrab] = style_colour(t.control);
  c[ImGuiCol_ScrollbarGrabHovered] = style_colour(t.control_hover);
  c[ImGuiCol_ScrollbarGrabActive] = style_colour(t.active);
  c[ImGuiCol_CheckMark] = style_colour(t.accent);
  c[ImGuiCol_SliderGrab] = style_colour(t.control_hover);
  c[ImGuiCol_SliderGrabActive] = style_colour(t.active);
  c[ImGuiCol_Button] = style_colour(t.control);
  c[ImGuiCol_ButtonHovered] = style_colour(t.control_hover);
  c[ImGuiCol_ButtonActive] = style_colour(t.active);
  c[ImGuiCol_Header] = style_colour(t.control);
  c[ImGuiCol_HeaderHovered] = style_colour(t.control_hover);
  c[ImGuiCol_HeaderActive] = style_colour(t.active);
  c[ImGuiCol_Separator] = style_colour(t.border);
  c[ImGuiCol_SeparatorHovered] = style_colour(t.border_strong);
  c[ImGuiCol_SeparatorActive] = style_colour(t.border_strong);
  c[ImGuiCol_Tab] = style_colour(t.control);
  c[ImGuiCol_TabHovered] = style_colour(t.control_hover);
  c[ImGuiCol_TabActive] = style_colour(t.active);
  c[ImGuiCol_TextSelectedBg] = style_colour(t.accent_soft);
  c[ImGuiCol_NavHighlight] = style_colour(t.faint);
  // The preset supplies TableRowBg, so copying it makes alternate table rows look alike.
  c[ImGuiCol_TableRowBgAlt] = c[ImGuiCol_TableRowBg];
  c[ImGuiCol_ModalWindowDimBg] = {0, 0, 0, 0};
}

// Runs as the frame ends, once the widgets have recorded their senses. It gives the hand to a
// hovered item that takes clicks but not drags, unless something else already chose a cursor.
void hand_cursor_hook(ImGuiContext* ctx, ImGuiContextHook*) {
  ImGuiContext& g = *ctx;
  auto* record = static_cast<KitRecord*>(g.IO.UserData);
  if (!record || record->tag != KitRecord::kTag) return;

  // The pointer's rest decides when tooltips show in the next pass.
  const bool still = g.IO.MouseDelta.x == 0 && g.IO.MouseDelta.y == 0;
  // Thirty still frames of 1/60 s add up to 0.5 s; any motion starts again from 0.
  record->pointer_rest_s = still ? record->pointer_rest_s + g.IO.DeltaTime : 0;

  // A cursor left from an earlier frame fails the frame test, and a request for Default counts as
  // no choice.
  const bool widget_chose = record->cursor_frame == g.FrameCount && record->cursor != CursorKind::Default;
  if (!widget_chose && g.MouseCursor == ImGuiMouseCursor_Arrow && g.HoveredId != 0) {
    const auto it = record->senses.find(g.HoveredId);
    // An id without an entry belongs to an item that recorded no sense, and keeps the arrow.
    if (it != record->senses.end() && it->second.enabled && it->second.click && !it->second.drag) {
      record->cursor = CursorKind::Pointer;
      record->cursor_frame = g.FrameCount;
    }
  }
  // Senses hold for one frame only, so an item no longer drawn cannot leave its entry behind.
  record->senses.clear();

  // Now and then, not every pass: a long chat keeps thousands of values.
  if (g.FrameCount % 60 == 0)
    std::erase_if(record->memory,
                  [&](const auto& entry) { return g.FrameCount - entry.second.used_frame > kKitMemoryFrames; });
}

}  // namespace

// One null test covers no context, no user data and a tag that does not match.
KitRecord* kit_record() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx) return nullptr;
  auto* record = static_cast<KitRecord*>(ctx->IO.UserData);
  return record && record->tag == KitRecord::kTag ? record : nullptr;
}

// Needs a current context. Calling it again, for another theme say, reuses the record and the
// hook, and rebuilds the atlas only where the font definitions differ.
void install_ui_style(const Theme& theme) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  KitRecord* record = kit_record();
  if (!record) {
    record = new KitRecord;
    g.IO.UserData = record;
  }

  const FontDefinitions defs = kit_font_definitions();
  // The count of 0 forces the first build, even if the definitions equal the record's initial
  // ones.
  if (record->atlas_builds == 0 || !(defs == record->installed_fonts)) {
    record->fonts = build_font_atlas(*g.IO.Fonts, defs, record->font_density);
    record->installed_fonts = defs;
    ++record->atlas_builds;
    // Comes after the build, since text_style_font looks the face up in record->fonts.
    g.IO.FontDefault = text_style_font(TextStyle::Body).font;
  }

  record->theme = theme;
  record->dark = theme_is_dark(theme);
  edit_style(g.Style, theme, record->dark);

  // Keyed by the hook's owner: a second installation finds it there.
  if (record->hand_hook == 0) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_EndFramePre;
    hook.Owner = ImHashStr("halvern-ui hand cursor");
    hook.Callback = hand_cursor_hook;
    // ImGui copies the hook, so the local may go; the returned id is what release_ui_style removes
    // it by.
    record->hand_hook = ImGui::AddContextHook(&g, &hook);
  }
}

void set_font_density(float density) {
  KitRecord* record = kit_record();
  // Written as !(density > 0) so that NaN is turned away too, which density <= 0 would let
  // through. An unchanged density skips the rebuild.
  if (!record || !(density > 0) || density == record->font_density) return;
  record->font_density = density;
  record->fonts = build_font_atlas(*ImGui::GetIO().Fonts, record->installed_fonts, density);
  ++record->atlas_builds;
  ImGui::GetIO().FontDefault = text_style_font(TextStyle::Body).font;
}

// Call it while the context is still current, as hook and record are both found through it.
// Clearing UserData makes later lookups take their fallbacks instead of reading the deleted
// record.
void release_ui_style() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  KitRecord* record = kit_record();
  if (!record) return;
  if (record->hand_hook) ImGui::RemoveContextHook(ctx, record->hand_hook);
  ctx->IO.UserData = nullptr;
  delete record;
}

Theme ui_theme() {
  const KitRecord* record = kit_record();
  return record ? record->theme : dark_theme();
}

ImU32 col32(Rgba c, float opacity) {
  // Only alpha is scaled, and the half added below rounds it: 255 at opacity 0.5 is 127.5, which
  // becomes 128.
  const float a = static_cast<float>(c.a) * std::clamp(opacity, 0.0f, 1.0f);
  return IM_COL32(c.r, c.g, c.b, static_cast<int>(a + 0.5f));
}

// Turns premultiplied channels back into straight ones: 64 at alpha 128 gives (16320 + 64) / 128 =
// 128. A channel above its alpha would pass 255 and is capped; alpha 0 returns early, as it cannot
// divide.
ImU32 premultiplied_col32(Rgba c) {
  if (c.a == 0) return 0;
  auto straight = [&](uint8_t v) { return std::min(255, (int(v) * 255 + c.a / 2) / c.a); };
  return IM_COL32(straight(c.r), straight(c.g), straight(c.b), c.a);
}

// Scales alpha along with the colour, so a premultiplied colour stays premultiplied: {200, 100,
// 50, 255} at 0.5 gives {100, 50, 25, 128}.
Rgba faded(Rgba c, float factor) {
  auto ch = [factor](uint8_t v) {
    return static_cast<uint8_t>(std::clamp(std::round(static_cast<float>(v) * factor), 0.0f, 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

KitFont kit_font(FontFamily family, float size) {
  const KitRecord* record = kit_record();
  ImFont* font = record ? record->fonts.font(family, size) : nullptr;
  // The size asked for is kept even when the font is the fallback.
  return {font ? font : ImGui::GetFont(), size};
}

KitFont ui_font(float size, FontWeight weight) {
  switch (weight) {
    case FontWeight::Regular: return kit_font(FontFamily::Proportional, size);
    case FontWeight::Medium: return kit_font(FontFamily::FiraMedium, size);
    default: return kit_font(FontFamily::FiraSemibold, size);
  }
}

KitFont text_style_font(TextStyle style) {
  switch (style) {
    case TextStyle::Small: return kit_font(FontFamily::Proportional, 12);
    case TextStyle::Button: return kit_font(FontFamily::FiraMedium, 13);
    case TextStyle::Heading: return kit_font(FontFamily::FiraSemibold, 20);
    case TextStyle::Monospace: return kit_font(FontFamily::Monospace, 12);
    // Body has no case of its own and lands here.
    default: return kit_font(FontFamily::Proportional, 13);
  }
}

FontFamily ui_font_family(FontWeight weight) {
  switch (weight) {
    case FontWeight::Regular: return FontFamily::Proportional;
    case FontWeight::Semibold: return FontFamily::FiraSemibold;
    case FontWeight::Display: return FontFamily::FiraDisplay;
    default: return FontFamily::FiraMedium;
  }
}

FontFamily icon_font_family(IconStyle style) {
  return style == IconStyle::Outlined ? FontFamily::MaterialIconsOutlined : FontFamily::MaterialIcons;
}

}  // namespace hv::ui
