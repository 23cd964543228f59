#include "editor/agent_panel/key_form.h"

#include <imgui.h>

#include "editor/agent_panel/panel_draw.h"
#include "editor/chat/chat_session.h"
#include "platform/text/white_space.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {
namespace {

struct KeyProvider {
  std::string_view id, title, variable, hint, prefix, subscription;
};
constexpr KeyProvider kAnthropic{"anthropic", "Anthropic API Key", "ANTHROPIC_API_KEY", "sk-ant-...",
                                 "claude-code:", "Claude Code"};
constexpr KeyProvider kCursor{"cursor", "Cursor API Key", "CURSOR_API_KEY", "Cursor API key", "cursor-cli:",
                              "Cursor CLI"};

const KeyProvider& provider_row(std::string_view id) { return id == "cursor" ? kCursor : kAnthropic; }

constexpr std::string_view kKeyField = "halvern-agent-key";

}  // namespace

std::string key_form_provider(const ChatSession& chat) {
  if (chat.key_form_provider) return *chat.key_form_provider;
  return chat.chosen_model().id.starts_with("cursor:") ? "cursor" : "anthropic";
}

void focus_key_field() { ui::give_keyboard_to_field(kKeyField); }

bool key_form_shown(const ChatSession& chat) {
  return chat.key_form_provider.has_value() || chat.billing_label() == "none";
}

std::optional<std::size_t> subscription_model(const ChatSession& chat, std::string_view provider) {
  const KeyProvider& row = provider_row(provider);
  for (std::size_t i = 0; i < chat.models.size(); ++i)
    if (chat.models[i].id.starts_with(row.prefix)) return i;
  return std::nullopt;
}

bool draw_key_form(const ui::Theme& theme, ChatSession& chat, PanelActions& actions, float width) {
  const std::string provider = key_form_provider(chat);
  const KeyProvider& row = provider_row(provider);
  int segment = provider == "cursor" ? 1 : 0;
  if (ui::segmented_text(segment, "Anthropic", "Cursor"))
    actions.push_back(PanelAction::with_text(PanelTag::ShowKeyForm, segment == 1 ? "cursor" : "anthropic"));
  add_space(12);
  {
    PanelRow line(width, 26, 8);
    if (std::optional<std::size_t> model = subscription_model(chat, provider)) {
      const std::string label = "Use " + std::string(row.subscription);
      const float w = panel_text_size(label, medium_font(13)).x + 24;
      ImGui::SetCursorScreenPos(line.take_left({w, 26}));
      if (ui::text_button({.label = label, .height = 26, .kind = ui::ButtonKind::Quiet}).clicked)
        actions.push_back(PanelAction::at(PanelTag::SelectModel, *model));
      line.label("Subscription", body_font(12), theme.muted);
    } else {
      line.label(std::string(row.subscription) + " Not Found", body_font(12), theme.muted);
    }
  }
  add_space(12);
  text_block(plain_layout(row.title, semibold_font(14), theme.text, width));
  add_space(4);
  text_block(plain_layout("Stored sealed on this computer, or set " + std::string(row.variable), body_font(12),
                          theme.muted, width));
  if (provider == "cursor" && !chat.model_note.empty() && chat.cursor_key_source != "none") {
    add_space(4);
    PanelRow note(width, 18, 4);
    note.badge(0xF083, theme.warning);
    note.one_line(chat.model_note, body_font(12), theme.text);
  }
  add_space(8);
  const ui::TextFieldResponse field = ui::text_field(chat.key_text, {.width = width,
                                                                     .glyph = ui::icon_glyph(0xE899),
                                                                     .style = ui::IconStyle::Outlined,
                                                                     .hint = std::string(row.hint),
                                                                     .id_text = std::string(kKeyField),
                                                                     .rows = 1,
                                                                     .password = true});
  const bool has_text = !trim_white_space(chat.key_text).empty();
  const bool enter = field.submitted || (field.response.focused &&
                                         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false));
  add_space(8);
  PanelRow buttons(width, 26, 8);
  const float save_w = panel_text_size("Save Key", medium_font(13)).x + 24;
  ImGui::SetCursorScreenPos(buttons.take_left({save_w, 26}));
  const bool save = ui::text_button({.label = "Save Key", .height = 26, .kind = ui::ButtonKind::Quiet,
                                     .enabled = has_text})
                        .clicked;
  if (has_text && (save || enter)) actions.push_back(PanelAction::with_text(PanelTag::SaveKey, provider));
  if (chat.key_form_provider && chat.billing_label() != "none") {
    const float cancel_w = panel_text_size("Cancel", medium_font(13)).x + 24;
    ImGui::SetCursorScreenPos(buttons.take_left({cancel_w, 26}));
    if (ui::text_button({.label = "Cancel", .height = 26, .kind = ui::ButtonKind::Quiet}).clicked)
      actions.push_back(PanelAction::plain(PanelTag::ShowKeyForm));
  }
  return field.response.focused;
}

}  // namespace hv::editor
