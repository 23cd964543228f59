#pragma once
// The composer's settings menu: a pop-up over the plus button whose pages
// (main, Model, Older Models, Effort, Permissions, Replies) are drawn in
// place. Rows that act append their action and close it; rows that open a
// page change the page, which shows from the next frame at its own size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "ui/kit/response.h"

namespace hv::editor {

class ChatSession;

enum class MenuPage : std::uint8_t { Main = 0, Model = 1, OlderModels = 2, Effort = 3, Permissions = 4, Replies = 5 };

// What the menu needs to know beyond the chat session.
struct MenuFacts {
  bool chat_logs = false;  // the chat knows its chat-log folder
};

// One entry of a page.
struct MenuItem {
  enum class Kind : std::uint8_t { Row, Separator, ModelList } kind = Kind::Row;
  std::string glyph;  // UTF-8 icon glyph; empty for none
  std::string label;
  std::string value;
  bool checked = false;
  bool opens_list = false;
  bool enabled = true;
  std::optional<MenuPage> page;        // a click changes to this page
  std::optional<PanelAction> action;   // a click appends this and closes the menu
  bool older_models = false;           // ModelList: the older lines
};

// The page's entries, top to bottom; every row and its enablement.
std::vector<MenuItem> menu_items(const ChatSession& chat, MenuPage page, const MenuFacts& facts = {});

// The effort value shown on the main page's Effort row.
std::string effort_value_text(const ChatSession& chat);
// Whether the chosen model's id is a Cursor one ("cursor:" or "cursor-cli:").
bool is_cursor_model(std::string_view id);

// The plus button's click: opens the menu on its main page, or closes it.
void toggle_settings_menu();
void close_settings_menu();
bool settings_menu_open();
MenuPage settings_menu_page();

struct MenuOutcome {
  bool open = false;          // still open after this frame
  bool took_escape = false;   // an Escape press closed it
};
// Draws the open menu as a pop-up placed above `anchor` (the plus button);
// an Escape press or a click outside closes it. Call once a frame, after
// the plus button, while the menu may be open.
MenuOutcome draw_settings_menu(const ChatSession& chat, PanelActions& actions, const ui::Rect& anchor,
                               const MenuFacts& facts = {});

}  // namespace hv::editor
