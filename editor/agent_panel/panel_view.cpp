/*
 * Runs the Agent tab for one frame. draw_panel first takes in finished file dialogs and dropped
 * files, then lets panel_view pick one view from the session's state and draws it. The views
 * append to a shared PanelActions list, which is applied only after drawing, together with a
 * PanelContext built before it. Between the two, draw_panel settles which field holds the keyboard
 * and whether Escape belongs to the tab. The conversation gets its header, strips, usage line and
 * menu through the callbacks in ConversationSlots.
 */
#include "editor/agent_panel/panel_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/agent_panel/key_form.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/plan_strip.h"
#include "editor/agent_panel/settings_menu.h"
#include "editor/agent_panel/sign_in_row.h"
#include "editor/agent_panel/skills_view.h"
#include "editor/agent_panel/subagent_views.h"
#include "editor/agent_panel/tab_actions.h"
#include "editor/agent_panel/turn_header.h"
#include "editor/agent_panel/usage_line.h"
#include "editor/chat/chat_session.h"
#include "editor/state/editor_state.h"
#include "editor/values/add_items.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {
namespace {

void draw_starting(const ui::Theme& theme, float width) {
  text_block(plain_layout("Starting the agent helper", body_font(12), theme.muted, width));
}

void draw_failure(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  {
    PanelRow badge(16, 18, 0);
    badge.badge(0xF8B6, theme.danger);
  }
  // The text starts at the row's top, 20 to the right: 16 for the badge and a gap of 4. The wrap
  // width loses the same 20 and stays at least 1 in a very narrow panel.
  ImGui::SetCursorScreenPos({origin.x + 20, origin.y});
  text_block(plain_layout("The agent helper is not running: " + chat.state.message, body_font(12), theme.danger,
                          std::max(1.0f, width - 20)));
  ImGui::EndGroup();
  add_space(8);
  if (ui::text_button({.label = "Try Again",
                       .lead_icon = ui::icon_glyph(0xE5D5),
                       .lead_style = ui::IconStyle::Outlined,
                       .height = 22,
                       .kind = ui::ButtonKind::Quiet})
          .clicked)
    actions.push_back(PanelAction::plain(PanelTag::RestartHelper));
}

// A widget other than the composer's field holds the keyboard, or a popup is open.
bool compute_escape_taken() {
  // An active widget counts only while ImGui wants text input, so holding a button does not take
  // Escape. The composer's own field is left out, and when it has no id any active text field
  // counts as another one.
  const ImGuiID active = ImGui::GetActiveID();
  const std::optional<unsigned> field = composer_field_id();
  const bool other_focus = active != 0 && (!field || active != *field) && ImGui::GetIO().WantTextInput;
  return other_focus || ImGui::IsPopupOpen(static_cast<ImGuiID>(0), ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// The Skills view edits its own record; the session's list and form go
// into it and the form's texts come back.
void draw_skills(const ui::Theme& theme, SkillsList& list, PanelActions& actions, float width) {
  SkillsState view{list.skills, std::nullopt, list.status};
  if (list.form) view.form = SkillForm{list.form->name, list.form->description, list.form->body, list.form->edits_existing};
  draw_skills_view(theme, view, actions, width, ImGui::GetContentRegionAvail().y);
  // Drawing may drop the form, so the texts go back only while both sides still have one.
  // edits_existing is not copied back, so a change to it in the view's copy is lost.
  if (list.form && view.form) {
    list.form->name = std::move(view.form->name);
    list.form->description = std::move(view.form->description);
    list.form->body = std::move(view.form->body);
  }
}

ConversationSlots conversation_slots(const ui::Theme& theme, const EditorState& editor, const ChatSession& chat,
                                     PanelActions& actions) {
  // The callbacks hold references to the caller's objects, including draw_panel's local action
  // list, so the slots must not be kept beyond the frame.
  ConversationSlots slots;
  slots.header = [&theme, &chat, &actions](float width) {
    // One clock reading serves the header and the subagent rows, so the times in both are measured
    // from the same moment.
    const ChatInstant now = chat.clock_now();
    draw_turn_header(theme, chat, actions, width, now);
    if (!chat.subagents.empty()) {
      add_space(8);
      draw_subagent_rows(theme, chat, actions, width, now);
    }
  };
  slots.above_composer = [&theme, &editor, &chat, &actions](float width) {
    draw_plan_strip(theme, editor.plan, actions, width);
    draw_sign_in_row(theme, chat, actions, width);
  };
  slots.usage = [&theme, &chat](float width) { draw_usage_line(theme, chat.usage, width); };
  slots.settings_menu = [&chat, &actions](const ui::Rect& anchor) {
    MenuFacts facts;
    facts.chat_logs = const_cast<ChatSession&>(chat).chat_log_path().has_value();
    draw_settings_menu(chat, actions, anchor, facts);
  };
  slots.menu_opened = [] { toggle_settings_menu(); };
  return slots;
}

}  // namespace

std::optional<SelectionChip> selection_chip(const EditorState& editor) {
  // A selection flag alone is not enough: an id absent from the outliner's list also ends in no
  // chip, and then no selection is sent.
  if (!editor.has_selection) return std::nullopt;
  for (const EntitySummary& entry : editor.outliner_entities) {
    if (entry.id != editor.selected_id) continue;
    std::string icon;
    switch (entry.kind) {
      case EntityKind::Plain: icon = primitive_icon(entry.mesh); break;
      case EntityKind::Light: icon = ui::icon_glyph(0xE90F); break;
      case EntityKind::Behaviour: icon = ui::icon_glyph(0xF0D3); break;
      case EntityKind::Scripted: icon = ui::icon_glyph(0xE86F); break;
    }
    return SelectionChip{entry.name, std::move(icon), entry.id};
  }
  return std::nullopt;
}

PanelView panel_view(const ChatSession& chat) {
  // The order decides the view. The helper's state comes first, so nothing else shows until it is
  // Ready; then the skills view wins over the key form, and the key form over a subagent's page.
  switch (chat.state.kind) {
    case HelperState::Kind::Off:
    case HelperState::Kind::Starting: return PanelView::Starting;
    case HelperState::Kind::Failed: return PanelView::Failed;
    case HelperState::Kind::Ready: break;
  }
  if (chat.skills_view) return PanelView::Skills;
  if (key_form_shown(chat)) return PanelView::KeyForm;
  // An index left from a longer list falls through to the conversation: with two subagents, index
  // 2 shows no page. draw_panel relies on this check when it dereferences shown_subagent.
  if (chat.shown_subagent && *chat.shown_subagent < chat.subagents.size()) return PanelView::Subagent;
  return PanelView::Conversation;
}

void focus_agent_field(const ChatSession& chat) {
  switch (panel_view(chat)) {
    case PanelView::Conversation: focus_composer_field(); break;
    case PanelView::KeyForm: focus_key_field(); break;
    default: break;
  }
}

void draw_panel(EditorState& editor, ChatSession& chat, const ui::Theme& theme) {
  std::optional<SelectionChip> chip = selection_chip(editor);
  PanelContext context;
  if (editor.project.root) context.game_folder = std::filesystem::path(*editor.project.root);
  chat.start_agent_helper();
  poll_file_dialog(chat);
  // The exchange empties the editor's list, so files dropped once are attached once and not again
  // in the next frame.
  add_dropped_files(chat, std::exchange(editor.dropped_files, {}));
  // Dropping the chip here also keeps context.selection empty, so an entity the user left out is
  // neither offered by the composer nor added to the message by Send.
  if (chip && chat.left_out_entity == chip->id) chip.reset();
  if (chip) context.selection = SelectionOffer{chip->name, chip->id};

  PanelActions actions;
  const float width = ImGui::GetContentRegionAvail().x;
  // Chosen once, after the intake above, so that drawing and the Escape rule below speak of the
  // same view.
  const PanelView view = panel_view(chat);
  bool field_has_keys = false;
  switch (view) {
    case PanelView::Starting: draw_starting(theme, width); break;
    case PanelView::Failed: draw_failure(theme, chat, actions, width); break;
    case PanelView::Skills: draw_skills(theme, *chat.skills_view, actions, width); break;
    case PanelView::KeyForm: field_has_keys = draw_key_form(theme, chat, actions, width); break;
    case PanelView::Subagent:
      draw_subagent_page(theme, chat, *chat.shown_subagent, actions, width, ImGui::GetContentRegionAvail().y, chat.clock_now());
      break;
    case PanelView::Conversation: {
      draw_conversation(theme, chat, chip, actions, conversation_slots(theme, editor, chat, actions));
      // Asked after drawing, so that the active id is compared with the field this frame drew.
      const std::optional<unsigned> field = composer_field_id();
      field_has_keys = field && *field != 0 && ImGui::GetActiveID() == *field;
      break;
    }
  }
  // The keyboard Ctrl+L gave the tab goes to its field once one has it;
  // until then the field is asked again as it draws (the key form or the
  // conversation showing once the agent program is ready).
  if (editor.agent_holds_keys) {
    if (field_has_keys)
      editor.agent_holds_keys = false;
    else
      focus_agent_field(chat);
  }
  // Worked out after the view has drawn, so a popup opened in this frame already counts.
  const bool taken = compute_escape_taken();
  set_escape_taken(taken);
  // What the window's key rules read before the next frame: Escape is the
  // tab's while a popup is open, one of its shortcuts would act on it or it
  // holds the keyboard (Escape lets go of it).
  editor.agent_takes_escape = taken || (view == PanelView::Conversation && chat.turn_running) ||
                              view == PanelView::Subagent || editor.agent_holds_keys;
  // Comes last because applying can change what the view and its callbacks read while drawing; the
  // effects show in the next frame.
  apply_tab_actions(editor, chat, actions, context);
}

}  // namespace hv::editor
