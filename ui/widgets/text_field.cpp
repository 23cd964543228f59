#include "ui/widgets/text_field.h"

#include <algorithm>
#include <utility>
#include <imgui_internal.h>

#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

constexpr char32_t kClearGlyph = 0xE5CD;

int resize_field_text(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

struct FieldMargins {
  float left, right, vertical;
};

FieldMargins field_margins(const TextField& f) {
  const float edge = f.frameless ? 0 : 8;
  return {f.style != IconStyle::None ? 32 : edge, f.caption || f.clear_button ? 40 : edge, f.rows >= 2 ? edge : 0};
}

}  // namespace

Rect caption_text(ImDrawList* painter, float right, float centre_y, std::string_view text, Rgba border_colour,
                  Rgba text_colour) {
  const KitFont font = kit_font(FontFamily::Monospace, 11.5f);
  const ImVec2 size = text_size(text, font);
  const Rect box{{right - size.x - 8, centre_y - (size.y + 4) * 0.5f}, {right, centre_y + (size.y + 4) * 0.5f}};
  if (painter) painter->AddRect(box.min, box.max, col32(border_colour), 2, 0, 1);
  aligned_text(painter, box.centre().x, box.centre().y, Align::Centre, text, font, col32(text_colour));
  return box;
}

void focus_next_field(bool select_all) {
  ImGui::SetKeyboardFocusHere();
  if (KitRecord* record = kit_record()) record->select_next_field = select_all;
}

namespace {
ImGuiID margin_click_key(ImGuiID field_id) { return ImHashStr("margin clicked", 0, field_id); }

// The field takes the keyboard in the next pass, its caret at the end, and
// typing waits for it meanwhile.
void keyboard_to_field_next(ImGuiID field_id) {
  set_kit_memory<int>(margin_click_key(field_id), ImGui::GetFrameCount());
  hold_typing_for_field();
}
}  // namespace

void give_keyboard_to_field(std::string_view id_text) {
  keyboard_to_field_next(ImHashStr(id_text.data(), id_text.size()));
}

namespace {

std::string_view open_text(const ImGuiInputTextState& state) {
  return {state.TextA.Data, static_cast<std::size_t>(state.CurLenA)};
}

// The open text becomes `text`, as though the field had opened with it:
// Escape puts it back, and no undo step leads into the old one. The caret
// goes to its end, or the whole of it is selected with `select_all`.
void put_open_text(ImGuiInputTextState& state, std::string_view text, bool select_all) {
  // The toolkit edits its wide copy and shows the UTF-8 one.
  state.TextW.resize(static_cast<int>(text.size()) + 1);
  state.CurLenW = ImTextStrFromUtf8(state.TextW.Data, state.TextW.Size, text.data(), text.data() + text.size());
  state.TextA.resize(static_cast<int>(text.size()) + 1);
  std::copy(text.begin(), text.end(), state.TextA.Data);
  state.TextA[static_cast<int>(text.size())] = 0;
  state.CurLenA = static_cast<int>(text.size());
  state.TextAIsValid = true;
  state.InitialTextA = state.TextA;
  state.Stb.cursor = state.Stb.select_end = state.CurLenW;
  state.Stb.select_start = select_all ? 0 : state.CurLenW;
  state.Stb.has_preferred_x = 0;
  // Undo steps name places in the old text.
  state.Stb.undostate.undo_point = 0;
  state.Stb.undostate.undo_char_point = 0;
  state.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  state.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  state.CursorFollow = true;
  state.CursorAnimReset();
}

}  // namespace

bool replace_text_of_active_field(unsigned id, std::string_view text) {
  if (id == 0 || ImGui::GetActiveID() != id) return false;
  // The caller's text is what the field last gave it: nothing to show. The
  // field's own copy may already hold this frame's quick taps (a second
  // Backspace), which are no change of the caller's.
  if (const KitRecord* record = kit_record(); record && record->written_field == id && record->written_text == text)
    return false;
  ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  // Until the toolkit has made its UTF-8 copy it shows the caller's text.
  if (!state || !state->TextAIsValid) return false;
  if (open_text(*state) == text) return false;
  put_open_text(*state, text, false);
  return true;
}

bool follow_open_field(unsigned id, std::string_view text, bool changed_elsewhere) {
  if (id == 0 || ImGui::GetActiveID() != id) return false;
  ImGuiInputTextState* state = ImGui::GetInputTextState(id);
  if (!state || !state->TextAIsValid) return false;
  const std::string_view now = open_text(*state);
  const std::string_view opened = state->InitialTextA.Data ? std::string_view(state->InitialTextA.Data) : std::string_view();
  if (now == opened) {
    if (now == text) return false;
    // A text that opened selected whole (a number's) stays so, for typing to replace.
    const bool all = state->HasSelection() && std::min(state->Stb.select_start, state->Stb.select_end) == 0 &&
                     std::max(state->Stb.select_start, state->Stb.select_end) == state->CurLenW;
    put_open_text(*state, text, all);
    return true;
  }
  // Typed into, the text is the person's and letting go commits it; only
  // what Escape goes back to is the new value.
  if (!changed_elsewhere || opened == text) return false;
  state->InitialTextA.resize(static_cast<int>(text.size()) + 1);
  std::copy(text.begin(), text.end(), state->InitialTextA.Data);
  state->InitialTextA[static_cast<int>(text.size())] = 0;
  return true;
}

TextFieldResponse text_field(std::string& text, const TextField& f) {
  const Theme t = ui_theme();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const KitFont font = f.large ? kit_font(FontFamily::FiraMedium, 16) : kit_font(FontFamily::Proportional, 13);
  const float least_height = f.large ? 40 : 24;
  const FieldMargins margin = field_margins(f);
  const bool multi = f.rows >= 2;

  const float width = f.width ? *f.width : ImGui::GetContentRegionAvail().x;
  const float content_height = (multi ? static_cast<float>(f.rows) : 1.0f) * font.size + 2 * margin.vertical;
  const float height = std::max(content_height, least_height);
  const ImVec2 origin = window->DC.CursorPos;
  const Rect frame{origin, {origin.x + width, origin.y + height}};
  const float middle = frame.centre().y;

  const ImGuiID field_id = f.id_text ? ImHashStr(f.id_text->data(), f.id_text->size()) : position_id("text_field");

  // The clear button goes first so that a click on it empties the text
  // before the edit shows it.
  const bool show_clear = f.clear_button && !text.empty();
  Response clear;
  if (show_clear) {
    const ImVec2 c{frame.max.x - 20, middle};
    clear = interact_at(ImHashStr("clear", 0, field_id), {{c.x - 12, c.y - 12}, {c.x + 12, c.y + 12}},
                        {.click = true, .drag = false, .enabled = true});
    if (clear.clicked) text.clear();
  }

  // A click on a margin beside the edit in the last pass (below) gives the
  // edit the keyboard now, as a click on the clear button does at once.
  // The click's pass is kept: a field not drawn in the next one lets it go.
  const ImGuiID margin_key = margin_click_key(field_id);
  const int frame_now = ImGui::GetFrameCount();
  int* margin_click = kit_memory<int>(margin_key);
  if (margin_click && *margin_click < frame_now - 3) *margin_click = -1;
  const bool focus_edit = clear.clicked || (margin_click && *margin_click == frame_now - 1);

  ImDrawList* painter = window->DrawList;
  // The frame is painted after the edit but must lie behind it.
  ImDrawListSplitter layers;
  layers.Split(painter, 2);
  layers.SetCurrentChannel(painter, 1);

  // The edit is named from the field's id alone. Pushed as a number onto
  // the window's names, the id would be hashed again over what the caller
  // pushed, and the hash is linear: two form rows whose labels differ in the
  // same letters as their fields' names ("Version" and "Company",
  // "...-version" and "...-company") would cancel out into one edit, and
  // typing into either would fill both.
  ImGui::PushOverrideID(field_id);
  ImGui::PushFont(font.font);
  ImGui::PushStyleColor(ImGuiCol_Text, col32(t.text));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, col32(t.faint));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0);
  // A single line sits in the middle of the least height.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, multi ? margin.vertical : (height - font.size) * 0.5f});
  window->DC.CursorPos = {origin.x + margin.left, origin.y};
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (multi) flags |= ImGuiInputTextFlags_Multiline;
  if (f.password && !multi) flags |= ImGuiInputTextFlags_Password;
  if (text.capacity() == 0) text.reserve(16);
  // Open, the edit follows the caller's text as it changes from elsewhere:
  // else it would write its old text back over the change.
  {
    const ImGuiID edit = ImGui::GetID("##text");
    const KitRecord* given = kit_record();
    follow_open_field(edit, text, given && given->written_field == edit && given->written_text != text);
  }
  // The keyboard goes to the edit, the next item.
  if (focus_edit) ImGui::SetKeyboardFocusHere();
  const bool changed =
      ImGui::InputTextEx("##text", f.hint.c_str(), text.data(), static_cast<int>(text.capacity()) + 1,
                         {std::max(width - margin.left - margin.right, 1.0f), height}, flags, resize_field_text, &text);
  const ImGuiID edit_id = ImGui::GetItemID();
  const bool hovered = ImGui::IsItemHovered();
  const bool focused = ImGui::IsItemActive();
  const bool gained_focus = ImGui::IsItemActivated();
  // The toolkit selects the text of a field given the keyboard by a call
  // only when another field had it last; a field asked to select it does so
  // every time.
  KitRecord* record = kit_record();
  if (record && std::exchange(record->select_next_field, false)) record->select_field = field_id;
  const bool select_all = gained_focus && record && std::exchange(record->select_field, 0) == field_id;
  const std::optional<std::size_t> select_from = select_all ? std::optional<std::size_t>(0) : f.focus_selects_from;
  if (gained_focus && margin_click && *margin_click >= 0) {
    // Given the keyboard by a click beside its text, the caret goes to the
    // end of it with nothing selected, as a click on the text's end does.
    *margin_click = -1;
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(edit_id))
      state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
  } else if (gained_focus && select_from && !multi) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(edit_id)) {
      const std::size_t from = std::min(*select_from, text.size());
      state->Stb.select_start = ImTextCountCharsFromUtf8(text.data(), text.data() + from);
      state->Stb.select_end = state->Stb.cursor = state->CurLenW;
    }
  }
  const bool lost_focus = ImGui::IsItemDeactivated();
  const bool edit_clicked = ImGui::IsItemClicked();
  if (record && focused) {
    record->written_field = edit_id;
    record->written_text = text;
  }
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(3);
  ImGui::PopFont();
  ImGui::PopID();
  // The whole field, margins included, is the item the layout moves past.
  window->DC.CursorPos = origin;
  ImGui::ItemSize({width, height});

  // The margins beside the edit (the icon's, the caption's) are the field's
  // too: a click there gives it the keyboard, as one on its text does. They
  // come after the edit, so that a focus asked for the next item before the
  // field goes to the edit, and typed text waits for the keyboard's move.
  const auto sense_margin = [&](const char* name, float x0, float x1) {
    if (x1 - x0 < 1) return;
    const Response m = interact_at(ImHashStr(name, 0, field_id), {{x0, frame.min.y}, {x1, frame.max.y}},
                                   {.click = true, .drag = false, .enabled = true});
    if (m.clicked) keyboard_to_field_next(field_id);
    if (m.hovered) request_cursor(CursorKind::Text);
  };
  if (focused && ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(frame.min, frame.max) && !clear.hovered)
    request_cursor(CursorKind::Text);
  if (!focused) {
    // What the caller asks of the last item is still of the edit.
    const ImGuiLastItemData edit_item = ImGui::GetCurrentContext()->LastItemData;
    sense_margin("left margin", frame.min.x, origin.x + margin.left);
    if (!show_clear) sense_margin("right margin", frame.max.x - margin.right, frame.max.x);
    ImGui::GetCurrentContext()->LastItemData = edit_item;
  }

  layers.SetCurrentChannel(painter, 0);
  if (!f.frameless) {
    const bool frame_hovered =
        hovered || (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(frame.min, frame.max));
    const Rgba border = f.error ? t.danger : focused ? t.faint : frame_hovered ? t.border_strong : t.field_border;
    painter->AddRectFilled(frame.min, frame.max, col32(t.field_bg), 3);
    painter->AddRect(frame.min, frame.max, col32(border), 3, 0, 1);
  }
  layers.Merge(painter);

  if (f.style != IconStyle::None)
    aligned_text(painter, frame.min.x + 10, middle, Align::Left, f.glyph, kit_font(icon_font_family(f.style), 16),
                 col32(focused ? t.muted : t.faint));
  if (show_clear) {
    aligned_text(painter, frame.max.x - 20, middle, Align::Centre, icon_glyph(kClearGlyph),
                 kit_font(FontFamily::MaterialIconsOutlined, 16), col32(clear.hovered ? t.text : t.faint));
    if (clear.hovered) request_cursor(CursorKind::Pointer);
  } else if (f.caption && text.empty() && !focused) {
    caption_text(painter, frame.max.x - 8, middle, *f.caption, t.border, t.faint);
  }

  TextFieldResponse out;
  Response& r = out.response;
  r.id = edit_id;
  r.rect = frame;
  r.visible = true;
  r.hovered = hovered;
  r.focused = focused;
  r.changed = changed || clear.clicked;
  r.clicked = edit_clicked;
  out.gained_focus = gained_focus;
  out.lost_focus = lost_focus;
  out.submitted = lost_focus && !multi && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
  return out;
}

}  // namespace hv::ui
