/*
 * Builds and draws the agent's settings popup. The open page and the time the menu was last drawn
 * live in the kit's memory under ids derived from the menu's own, so the free functions here share
 * them between frames. menu_items turns the session into a list of rows for the page, and
 * draw_settings_menu sizes, places and draws that list. A clicked row either names another page,
 * which keeps the menu open, or carries an action, which is queued and closes it. The session
 * itself is only read here.
 */
#include "editor/agent_panel/settings_menu.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "editor/agent_panel/model_list.h"
#include "editor/agent_panel/turn_header.h"
#include "editor/chat/chat_session.h"
#include "ui/widgets/option_row.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

// The popup's size is added up from these heights before anything is drawn, so the rows,
// separators and model list must really take them.
constexpr float kRowHeight = 30, kSeparatorHeight = 9, kMenuWidth = 240, kPadding = 4;
constexpr float kModelAreaHeight = 320;

// Hashed without the window's id stack, so the button that toggles the menu and the code that
// draws it reach the same popup from different windows.
ImGuiID menu_id() { return ImHashStr("halvern-agent-settings-menu"); }
ImGuiID page_key() { return ImHashStr("page", 0, menu_id()); }
// The time of the last frame that drew the menu open, so that the click on
// the plus button that closed it from outside does not open it again.
ImGuiID open_time_key() { return ImHashStr("open-time", 0, menu_id()); }

void set_page(MenuPage page) { ui::set_kit_memory(page_key(), page); }

// Looks at every popup level, so the answer does not depend on which window or popup is current.
bool popup_is_open() { return ImGui::IsPopupOpen(menu_id(), ImGuiPopupFlags_AnyPopupLevel); }

MenuItem row(char32_t glyph, std::string label) {
  MenuItem item;
  // Glyph 0 leaves the icon text empty, and drawing then gives the row no icon style.
  if (glyph != 0) item.glyph = ui::icon_glyph(glyph);
  item.label = std::move(label);
  return item;
}
MenuItem separator() { return {.kind = MenuItem::Kind::Separator}; }
MenuItem back_row(std::string title, MenuPage to) {
  MenuItem item = row(0xE5C4, std::move(title));
  item.page = to;
  return item;
}

// Null when no models are listed; chosen_model is called only with a list that is not empty, and
// callers have to test the result.
const Model* chosen(const ChatSession& chat) { return chat.models.empty() ? nullptr : &chat.chosen_model(); }

bool family_has_fast(const ModelFamily& family, const std::vector<Model>& models) {
  // Family members are positions in the model list, so `models` must be the list the family was
  // built from.
  return std::ranges::any_of(family.members, [&](std::size_t m) { return parse_model_id(models[m].id).fast; });
}

// True when the Effort page would offer something to change: at least two efforts in the chosen
// model's family, or a fast member.
bool cursor_offers_choice(const ChatSession& chat) {
  const ModelFamily family = model_menu(chat.models, chat.model_index);
  return family_effort_choices(chat.models, family.members).size() >= 2 || family_has_fast(family, chat.models);
}

void main_page(const ChatSession& chat, const MenuFacts& facts, std::vector<MenuItem>& items) {
  // Model, Effort, Replies and Web Access are locked while a turn runs. Permissions stays open, so
  // the user can still change how tool calls are approved during a turn.
  const bool idle = !chat.turn_running;
  const Model* model = chosen(chat);
  const bool cursor = model && is_cursor_model(model->id);

  MenuItem model_row = row(0xE429, "Model");
  if (model) model_row.value = current_model_entry(chat.models, chat.model_index, chat.effort).title;
  model_row.opens_list = true;
  model_row.enabled = idle;
  model_row.page = MenuPage::Model;
  items.push_back(std::move(model_row));

  MenuItem effort = row(0xE9E4, "Effort");
  effort.value = effort_value_text(chat);
  effort.opens_list = true;
  // A Cursor model with one effort and no fast member has nothing to choose, so its row is
  // disabled. With other models, or none at all, the row depends only on idle.
  effort.enabled = idle && (!cursor || cursor_offers_choice(chat));
  effort.page = MenuPage::Effort;
  items.push_back(std::move(effort));

  MenuItem permissions = row(0xE9E0, "Permissions");
  permissions.value = chat.allow_all ? "Don't Ask" : "Ask First";
  permissions.opens_list = true;
  permissions.page = MenuPage::Permissions;
  items.push_back(std::move(permissions));

  MenuItem replies = row(0xE8AF, "Replies");
  replies.value = chat.technical_replies ? "Technical" : "Simple";
  replies.opens_list = true;
  replies.enabled = idle;
  replies.page = MenuPage::Replies;
  items.push_back(std::move(replies));

  MenuItem web = row(0xE80B, "Web Access");
  web.checked = chat.web;
  web.enabled = idle;
  // The action carries the value to set, the opposite of the present one, and not a request to
  // toggle.
  web.action = PanelAction{.tag = PanelTag::SetWebAccess, .flag = !chat.web};
  items.push_back(std::move(web));

  items.push_back(separator());
  MenuItem add = row(0xE226, "Add File");
  // Matches open_file_dialog, which ignores a request while a dialog is open.
  add.enabled = !chat.file_dialog.has_value();
  add.action = PanelAction::plain(PanelTag::AddFiles);
  items.push_back(std::move(add));
  MenuItem skills = row(0xEA19, "Skills");
  skills.action = PanelAction::plain(PanelTag::ShowSkills);
  items.push_back(std::move(skills));
  if (facts.chat_logs) {
    MenuItem logs = row(0xE2C8, "Chat Logs");
    logs.action = PanelAction::plain(PanelTag::OpenChatLogs);
    items.push_back(std::move(logs));
  }

  // Collected apart so that the separator is added only when there is at least one key row.
  std::vector<MenuItem> keys;
  // One row at most asks for a key, and Anthropic goes first: with both sources at "none" it reads
  // "Anthropic Key", and "Cursor Key" appears once only the Cursor source is "none".
  if (chat.api_key_source == "none" || chat.cursor_key_source == "none") {
    const bool anthropic = chat.api_key_source == "none";
    MenuItem add_key = row(0xE73C, anthropic ? "Anthropic Key" : "Cursor Key");
    add_key.action = PanelAction::with_text(PanelTag::ShowKeyForm, anthropic ? "anthropic" : "cursor");
    keys.push_back(std::move(add_key));
  }
  if (model && chat.billing_label() == "keyring") {
    const bool cursor_key = model->id.starts_with("cursor:");
    MenuItem forget = row(0xE899, std::string("Forget ") + (cursor_key ? "Cursor" : "Anthropic") + " Key");
    forget.action = PanelAction::with_text(PanelTag::ForgetKey, cursor_key ? "cursor" : "anthropic");
    keys.push_back(std::move(forget));
  }
  if (!keys.empty()) {
    items.push_back(separator());
    for (MenuItem& k : keys) items.push_back(std::move(k));
  }

  const auto has = [&](std::string_view prefix) {
    return std::ranges::any_of(chat.models, [&](const Model& m) { return m.id.starts_with(prefix); });
  };
  // A sign-in that is waiting disables both rows, so a second one cannot be started from here.
  const bool waiting = chat.sign_in && chat.sign_in->stage == SignInState::Stage::Waiting;
  bool first = true;
  for (const auto& [prefix, provider, name] : {std::tuple{"claude-code:", "claude-code", "Claude Code"},
                                               std::tuple{"cursor-cli:", "cursor-cli", "Cursor CLI"}}) {
    // A provider gets a row only when some listed model id has its prefix. `first` puts one
    // separator before the first row shown, whichever provider that is.
    if (!has(prefix)) continue;
    if (first) items.push_back(separator());
    first = false;
    MenuItem sign_in = row(0xE73C, std::string("Sign In to ") + name);
    sign_in.enabled = !waiting;
    sign_in.action = PanelAction::with_text(PanelTag::SignInTo, provider);
    items.push_back(std::move(sign_in));
  }
}

void effort_page(const ChatSession& chat, std::vector<MenuItem>& items) {
  const Model* model = chosen(chat);
  // Outside the Cursor families effort is a setting of the session, sent as SetEffort with the
  // row's position. For Cursor models it is part of the model id, so the rows below send
  // SelectModel with another member's index.
  if (!model || !is_cursor_model(model->id)) {
    for (std::size_t i = 0; i < kEffortValues.size(); ++i) {
      MenuItem level = row(0, std::string(effort_menu_label(i)));
      // Efforts above 5 are ticked as 5, so a stored value of 7 still marks a row.
      level.checked = std::min<std::size_t>(chat.effort, 5) == i;
      level.action = PanelAction::at(PanelTag::SetEffort, i);
      items.push_back(std::move(level));
    }
    return;
  }
  const ModelFamily family = model_menu(chat.models, chat.model_index);
  const ParsedModelId current = parse_model_id(model->id);
  for (const std::optional<std::string>& choice : family_effort_choices(chat.models, family.members)) {
    MenuItem level = row(0, std::string(effort_label(choice.value_or(""))));
    // Both sides are optional: a choice without an effort is ticked when the current id names none
    // either.
    level.checked = choice == current.effort;
    level.action = PanelAction::at(PanelTag::SelectModel, pick_family_model(family, chat.models, choice, current.fast));
    items.push_back(std::move(level));
  }
  if (family_has_fast(family, chat.models)) {
    items.push_back(separator());
    MenuItem fast = row(0, "Fast");
    fast.checked = current.fast;
    // Looks for the same effort at the other speed: from "high" without fast it seeks "high" with
    // fast. When the family has no such member, the pick falls back to the current effort and
    // speed.
    const std::size_t pick = family_member_for_effort(family.members, chat.models, current.effort, !current.fast)
                                 .value_or(pick_family_model(family, chat.models, current.effort, current.fast));
    fast.action = PanelAction::at(PanelTag::SelectModel, pick);
    items.push_back(std::move(fast));
  }
}

// A page of two rows: the first sets the flag off, the second on.
void two_choices(std::vector<MenuItem>& items, std::string title, PanelTag tag, std::array<const char*, 2> labels,
                 bool on) {
  items.push_back(back_row(std::move(title), MenuPage::Main));
  items.push_back(separator());
  for (int i = 0; i < 2; ++i) {
    MenuItem choice = row(0, labels[i]);
    // With `on` false the first row is ticked, with `on` true the second; each row's action sets
    // its own value, whatever the present one is.
    choice.checked = on == (i == 1);
    choice.action = PanelAction{.tag = tag, .flag = i == 1};
    items.push_back(std::move(choice));
  }
}

float item_height(const MenuItem& item, const ChatSession& chat, const std::vector<ModelFamily>& families) {
  switch (item.kind) {
    case MenuItem::Kind::Row: return kRowHeight;
    case MenuItem::Kind::Separator: return kSeparatorHeight;
    case MenuItem::Kind::ModelList: {
      float h = 0;
      // Adds up the same items that the list is built from, headings and rows apart.
      for (const ModelListItem& m : model_list_items(families, chat.models, chat.model_index, item.older_models))
        h += m.heading ? kModelHeadingHeight : kRowHeight;
      // A longer list is capped and scrolls in its child window: twelve rows of 30 make 360, which
      // becomes 320.
      return std::min(h, kModelAreaHeight);
    }
  }
  return 0;
}

}  // namespace

bool is_cursor_model(std::string_view id) { return id.starts_with("cursor:") || id.starts_with("cursor-cli:"); }

std::string effort_value_text(const ChatSession& chat) {
  const Model* model = chosen(chat);
  if (!model || !is_cursor_model(model->id)) return std::string(effort_menu_label(chat.effort));
  const ModelEntry entry = current_model_entry(chat.models, chat.model_index, chat.effort);
  // Without a detail, or with only the speed in it, the model names no effort and the row says
  // "Default".
  if (!entry.detail) return "Default";
  // The detail names the speed too ("High, Fast"); the effort is its first part.
  const std::string& detail = *entry.detail;
  if (detail == "Fast") return "Default";
  // "High, Fast" has its comma at 4 and yields "High"; a detail without a comma is returned whole.
  const std::size_t comma = detail.find(',');
  return comma == std::string::npos ? detail : detail.substr(0, comma);
}

std::vector<MenuItem> menu_items(const ChatSession& chat, MenuPage page, const MenuFacts& facts) {
  std::vector<MenuItem> items;
  // The page named by each back row forms the way out: the older models lead back to Model, and
  // the other pages to Main. The model list is a single item here and is expanded when measured
  // and drawn.
  switch (page) {
    case MenuPage::Main: main_page(chat, facts, items); break;
    case MenuPage::Model: {
      items.push_back(back_row("Model", MenuPage::Main));
      items.push_back(separator());
      items.push_back({.kind = MenuItem::Kind::ModelList});
      const auto families = group_model_families(chat.models);
      // The row to the older models appears only when some family is marked older, so it does not
      // lead to an empty page.
      if (std::ranges::any_of(families, [](const ModelFamily& f) { return f.older; })) {
        MenuItem older = row(0, "Older Models");
        older.opens_list = true;
        older.page = MenuPage::OlderModels;
        items.push_back(std::move(older));
      }
      break;
    }
    case MenuPage::OlderModels:
      items.push_back(back_row("Older Models", MenuPage::Model));
      items.push_back(separator());
      items.push_back({.kind = MenuItem::Kind::ModelList, .older_models = true});
      break;
    case MenuPage::Effort:
      items.push_back(back_row("Effort", MenuPage::Main));
      items.push_back(separator());
      effort_page(chat, items);
      break;
    case MenuPage::Permissions:
      two_choices(items, "Permissions", PanelTag::SetPermissions, {"Asks Before Changes", "Runs Changes Without Asking"},
                  chat.allow_all);
      break;
    case MenuPage::Replies:
      two_choices(items, "Replies", PanelTag::SetReplies, {"Simple", "Technical"}, chat.technical_replies);
      break;
  }
  return items;
}

void toggle_settings_menu() {
  // Set before the open check, so the menu starts at the main page the next time, however it was
  // closed.
  set_page(MenuPage::Main);
  if (popup_is_open()) {
    close_settings_menu();
    return;
  }
  // A press outside the open menu closes it before the button's click
  // comes; that click must not open it again.
  const double* open_time = ui::kit_memory<double>(open_time_key());
  // Compares the last press with the last frame that drew the menu. A press at 10.00 on a menu
  // last drawn at 10.00 closed it, so the click is ignored; with the menu last drawn at 9.50 the
  // press is newer and the menu opens.
  if (open_time && ImGui::GetIO().MouseClickedTime[0] <= *open_time) return;
  ImGui::OpenPopupEx(menu_id());
}

void close_settings_menu() {
  ImGuiContext& g = *GImGui;
  // Searches the whole popup stack because this can be called from outside the popup, where
  // CloseCurrentPopup would not reach it. Popups opened above the menu close with it, and focus
  // returns to the window beneath.
  for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
    if (g.OpenPopupStack[i].PopupId == menu_id()) {
      ImGui::ClosePopupToLevel(i, true);
      return;
    }
  }
}

bool settings_menu_open() { return popup_is_open(); }

MenuPage settings_menu_page() {
  const MenuPage* page = ui::kit_memory<MenuPage>(page_key());
  // Nothing is stored until the menu is first toggled, and Main stands for that.
  return page ? *page : MenuPage::Main;
}

MenuOutcome draw_settings_menu(const ChatSession& chat, PanelActions& actions, const ui::Rect& anchor,
                               const MenuFacts& facts) {
  MenuOutcome outcome;
  const double* open_time = ui::kit_memory<double>(open_time_key());
  // True when the menu was drawn in the previous frame. At 60 frames a second the limit is 0.025
  // s: one frame back is 0.017 s and passes, two are 0.033 s and do not.
  const bool was_open = open_time && *open_time >= ImGui::GetTime() - ImGui::GetIO().DeltaTime * 1.5;
  if (!popup_is_open()) {
    // The toolkit may have closed it on this Escape press itself.
    outcome.took_escape = was_open && escape_pressed();
    return outcome;
  }
  // Handled before any drawing, so the menu is gone in the same frame and the caller learns that
  // the key press was used.
  if (escape_pressed()) {
    close_settings_menu();
    outcome.took_escape = true;
    return outcome;
  }

  const MenuPage page = settings_menu_page();
  const std::vector<MenuItem> items = menu_items(chat, page, facts);
  const bool lists = std::ranges::any_of(items, [](const MenuItem& i) { return i.kind == MenuItem::Kind::ModelList; });
  // Grouped once and shared by the height sum and the list itself, so both work on the same
  // families; pages without a list skip the work.
  const std::vector<ModelFamily> families = lists ? group_model_families(chat.models) : std::vector<ModelFamily>{};
  float height = 2 * kPadding;
  for (const MenuItem& item : items) height += item_height(item, chat, families);
  const ImVec2 size{kMenuWidth + 2 * kPadding, height};
  // The menu opens upwards, so its height must be known first. Permissions needs 30 + 9 + 30 + 30
  // + 8 = 107; with the anchor's top at 500 it starts at 389 and ends 4 above the anchor.
  ImVec2 at{anchor.min.x, anchor.min.y - 4 - size.y};
  // Too little space above puts it below: an anchor top of 80 would give -31.
  if (at.y < 0) at.y = anchor.max.y + 4;
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(size);
  // The padding has to equal the amount included in `size`, and spacing must be zero, or the rows
  // would not fill the fixed window exactly.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPadding, kPadding});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const bool open = ImGui::BeginPopupEx(menu_id(), ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
  // EndPopup may be called only after a successful begin, so this way out just restores the two
  // style values.
  if (!open) {
    ImGui::PopStyleVar(2);
    return outcome;
  }
  // Written in each frame that draws the menu; toggle_settings_menu and the next call's was_open
  // depend on it.
  ui::set_kit_memory(open_time_key(), ImGui::GetTime());
  bool close = false;
  std::optional<MenuPage> next;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    // Ids come from the position in the list, which keeps rows apart even when their labels are
    // the same.
    ImGui::PushID(static_cast<int>(i));
    if (item.kind == MenuItem::Kind::Separator) {
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy({kMenuWidth, kSeparatorHeight});
      const float y = std::floor(p.y + kSeparatorHeight / 2) + 0.5f;
      painter->AddLine({p.x, y}, {p.x + kMenuWidth, y}, ui::col32(ui::ui_theme().border), 1);
    } else if (item.kind == MenuItem::Kind::ModelList) {
      ImGui::BeginChild("models", {kMenuWidth, item_height(item, chat, families)}, false);
      // The list queues its own actions, so only the request to close comes back from it.
      if (draw_model_list(chat, families, item.older_models, actions)) close = true;
      ImGui::EndChild();
    } else {
      ui::OptionRow r{.label = item.label, .detail = item.value, .glyph = item.glyph,
                      .style = item.glyph.empty() ? ui::IconStyle::None : ui::IconStyle::Outlined,
                      .submenu = item.opens_list, .ticked = item.checked, .enabled = item.enabled};
      if (ui::option_row(r).clicked) {
        // A row with only a page leaves the menu open, and a row with an action closes it.
        if (item.page) next = item.page;
        if (item.action) {
          actions.push_back(*item.action);
          close = true;
        }
      }
    }
    ImGui::PopID();
  }
  // Stored after the loop, so this frame finishes the page it was sized for and the next one draws
  // the new page at its own height.
  if (next) set_page(*next);
  // Called after the model list's child has ended and before EndPopup, while the menu is still the
  // current popup.
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  ImGui::PopStyleVar(2);
  outcome.open = !close;
  return outcome;
}

}  // namespace hv::editor
