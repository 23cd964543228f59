#include "player/frame/launcher_frame.h"

#include <imgui.h>

#include <algorithm>

#include "player/app/launcher_update.h"
#include "player/frame/dialog_window.h"
#include "player/frame/engine_cards.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/home/home_page.h"
#include "player/hearth/home/live_home.h"
#include "player/pages/friends_page.h"
#include "player/pages/me_page.h"
#include "player/pages/new_project_dialog.h"
#include "player/pages/placeholder_page.h"

namespace hv::player {

namespace la = launcher_action;

namespace {

// The Me and Engine pages' margins by width class.
Margins page_margins(LayoutClass layout) {
  const float side = layout == LayoutClass::Wide ? 20.0f : layout == LayoutClass::Medium ? 16.0f : 12.0f;
  return {side, 12, side, 12};
}

// A page that may be taller than the area it is shown in scrolls there, by
// the wheel and its scroll bar, as the live Home does.
template <class Body>
void scrolled_page(const char* id, Body&& body) {
  ImGui::BeginChild(id, {0, 0}, false);
  body();
  ImGui::EndChild();
}

void home_page_frame(LauncherApp& app, LayoutClass layout, bool dark) {
  std::vector<HomeRequest> requests;
  if (app.start_state == StartState::Blank) {
    scrolled_page("launcher-home", [&] {
      const bool wide = layout == LayoutClass::Wide;
      live_home_page(wide ? 40.0f : 16.0f, wide ? 32.0f : 16.0f, dark, requests, !wide);
    });
  } else {
    // The sample Home fills the area inside its margins and never scrolls.
    ImGui::BeginChild("launcher-sample-home", {0, 0}, false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const float side = layout == LayoutClass::Narrow ? 12.0f : 20.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos(), avail = ImGui::GetContentRegionAvail();
    {
      HomeArea area("sample-home-margins", {{at.x + side, at.y + 8}, {at.x + avail.x - side, at.y + avail.y - 8}});
      home_page(layout, app.start_state, dark, requests);
    }
    ImGui::EndChild();
  }
  carry_out_home_requests(app, requests);
}

void friends_page_frame(LauncherApp& app, bool dark) {
  if (!app.social) {
    placeholder_page("Friends", "Signed out");
    return;
  }
  const LauncherPalette& p = launcher_palette(dark);
  SocialState& social = *app.social;
  const FriendInput input{app.add_friend_text, app.message_text};
  InsetFrame frame({24, 16, 24, 16});
  friends_header(dark, social);
  if (social.error)
    text_label(styled_text(*social.error, 13, 0, p.alert));
  else if (social.notice)
    text_label(styled_text(*social.notice, 13, 0, p.ink_muted));
  add_space(12);
  const bool split = ImGui::GetContentRegionAvail().x >= 680;
  if (split) {
    friends_split_view(dark, social, input, app.social_commands);
  } else if (!social.open_peer) {
    friends_column(dark, social, input, app.social_commands);
  } else {
    if (themed_button(dark, {.label = "Back", .height = 28, .variant = ButtonVariant::Quiet}).clicked)
      social.open_peer.reset();
    else
      conversation_view(dark, social, input, app.social_commands);
  }
  frame.close();
  send_social_commands(app);
}

void me_page_frame(LauncherApp& app, LayoutClass layout, bool dark) {
  MeCopies copies = me_copies(app);
  scrolled_page("launcher-me", [&] {
    InsetFrame frame(page_margins(layout), std::nullopt, 16.0f);
    const SettingsInputs settings{app.session,          app.prefs,      copies.dark,
                                  copies.show_engine_tab, copies.requests, copies.changed};
    if (layout == LayoutClass::Narrow) {
      // One under the other, 16 apart as every item of the frame.
      sign_in_panel(dark, app.session, copies.requests);
      prisms_card(dark, app.session);
      settings_panel(dark, settings);
    } else {
      me_tab_page(layout == LayoutClass::Wide ? 340.0f : 280.0f, dark, app.session, copies.requests, settings);
    }
  });
  apply_me_copies(app, std::move(copies));
}

void engine_tab_off(LauncherApp& app, bool dark, LayoutClass layout) {
  const LauncherPalette& p = launcher_palette(dark);
  bool requested = false;
  {
    InsetFrame frame(page_margins(layout));
    text_label(styled_text("Halvern Engine", 20, 2, p.ink));
    text_label(styled_text("Build worlds from Halvern Rire. Turn the Engine tab on under Me when you are ready.", 13, 0,
                           p.ink_muted));
    InsetFrame card({16, 16, 16, 16}, card_look(dark));
    text_label(styled_text("Engine tab is off", 16, 2, p.ink));
    text_label(styled_text("Enable it to browse local projects and open the bundled editor.", 13, 0, p.ink_muted));
    requested = themed_button(dark, {.label = "Show Engine tab", .height = 40}).clicked;
  }
  if (requested) turn_engine_tab_on(app);
}

// The docs card's "Open" button's rectangle: the toasts leave it in sight.
ui::Rect engine_tab_on(LauncherApp& app, bool dark, LayoutClass layout, std::optional<ProjectRequest>& pending) {
  const LauncherPalette& p = launcher_palette(dark);
  if (!app.projects.scanned) scan_projects(app.projects, app.prefs);
  const bool editor_beside = find_editor_exe(app.services.engine.launcher_program);
  InsetFrame frame(page_margins(layout));
  auto list_or_templates = [&](int width_class) {
    if (!app.projects.projects.empty())
      projects_section(dark, app.projects, app.new_project, app.prefs, pending, width_class);
    else
      template_panel(dark, app.new_project, app.prefs);
    project_windows(dark, app.projects, app.prefs, {app.editors, app.services.remove_project});
    add_space(12);
    return docs_card(dark);
  };
  if (layout == LayoutClass::Narrow) {
    text_label(styled_text("The editor runs on your PC", 13, 1, p.ink_muted));
    engine_welcome_card(dark, app.projects, app.new_project, app.session, app.prefs, pending);
    engine_panel(dark, app.prefs, app.projects, editor_beside, app.services.wake);
    return list_or_templates(2);
  }
  const float side = layout == LayoutClass::Wide ? 320.0f : 280.0f;
  Column first(std::max(ImGui::GetContentRegionAvail().x - side - 20, 200.0f));
  engine_welcome_card(dark, app.projects, app.new_project, app.session, app.prefs, pending);
  add_space(16);
  const ui::Rect docs_open = list_or_templates(static_cast<int>(layout));
  first.next(20);
  Column second(side);
  engine_panel(dark, app.prefs, app.projects, editor_beside, app.services.wake);
  return docs_open;
}

void new_project_window(LauncherApp& app, bool dark, std::optional<ProjectRequest>& pending) {
  bool open = true;
  bool done = false;
  show_dialog_window({.title = "New project", .large_title = true, .width = 560}, &open,
                     [&] { new_project_dialog(dark, app.new_project, pending, done); });
  app.new_project.open = !done && open;
}

std::vector<ui::Rect> create_page_frame(LauncherApp& app, bool dark, LayoutClass layout) {
  // The Create page's pieces leave at most one request here.
  std::optional<ProjectRequest> request;
  std::vector<ui::Rect> keep_clear;
  scrolled_page("launcher-create", [&] {
    if (app.show_engine_tab)
      keep_clear.push_back(engine_tab_on(app, dark, layout, request));
    else
      engine_tab_off(app, dark, layout);
  });
  if (app.new_project.open) new_project_window(app, dark, request);
  if (request) queue_project_request(app, *request);
  return keep_clear;
}

}  // namespace

void carry_out_home_requests(LauncherApp& app, const std::vector<HomeRequest>& requests) {
  namespace hr = home_request;
  for (const HomeRequest& request : requests) {
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, hr::OpenEditor>) {
            app.actions.push_back(la::OpenEditor{});
          } else if constexpr (std::is_same_v<R, hr::ShowDiscover>) {
            app.page = LauncherPage::Discover;
          } else if constexpr (std::is_same_v<R, hr::ShowFriends>) {
            app.page = LauncherPage::Friends;
          } else if constexpr (std::is_same_v<R, hr::ShowMe>) {
            app.page = LauncherPage::Me;
          } else if constexpr (std::is_same_v<R, hr::CopyFriendCode>) {
            if (!app.session || app.session->user.friend_code.empty()) return;
            ImGui::SetClipboardText(app.session->user.friend_code.c_str());
            app.actions.push_back(la::Notify{"Copied."});
          } else {
            app.actions.push_back(la::Notify{r.text});
          }
        },
        request);
  }
}

MeCopies me_copies(const LauncherApp& app) { return {app.dark, app.show_engine_tab, {}, false}; }

void apply_me_copies(LauncherApp& app, MeCopies copies) {
  if (copies.dark != app.dark) {
    app.dark = copies.dark;
    copies.changed = true;
  }
  if (copies.show_engine_tab != app.show_engine_tab) {
    app.show_engine_tab = copies.show_engine_tab;
    copies.changed = true;
    if (app.show_engine_tab)
      start_toolchain_check(app);
    else
      app.projects.scanned = false;
  }
  if (copies.changed) {
    app.prefs.show_engine_tab = app.show_engine_tab;
    if (Status saved = save_prefs(app.prefs); !saved) queue_notice(app.notices, saved.error().message, true);
  }
  queue_account_requests(app, copies.requests);
}

void queue_account_requests(LauncherApp& app, const std::vector<AccountRequest>& requests) {
  for (AccountRequest code : requests) {
    switch (code) {
      case AccountRequest::EmailSignIn: app.actions.push_back(la::SignIn{}); break;
      case AccountRequest::SignUp: app.actions.push_back(la::SignUp{}); break;
      case AccountRequest::StartGoogleSignIn: app.actions.push_back(la::StartGoogle{}); break;
      case AccountRequest::FinishGoogleAccount: app.actions.push_back(la::FinishGoogle{}); break;
      case AccountRequest::ShowSignIn: app.actions.push_back(la::ShowSignIn{}); break;
      case AccountRequest::SignOut: app.actions.push_back(la::SignOut{}); break;
    }
  }
}

void turn_engine_tab_on(LauncherApp& app) {
  app.show_engine_tab = true;
  app.prefs.show_engine_tab = true;
  if (Status saved = save_prefs(app.prefs); !saved) queue_notice(app.notices, saved.error().message, true);
  start_toolchain_check(app);
}

void queue_project_request(LauncherApp& app, const ProjectRequest& request) {
  namespace pr = project_request;
  if (auto* open = std::get_if<pr::OpenProject>(&request))
    app.actions.push_back(la::OpenEditor{open->folder});
  else if (auto* create = std::get_if<pr::CreateProject>(&request))
    app.actions.push_back(la::CreateProject{create->folder.native(), create->template_id});
  else
    app.actions.push_back(la::OpenEditor{});
}

std::vector<ui::Rect> launcher_frame(LauncherApp& app, LayoutClass layout, bool dark) {
  switch (app.page) {
    case LauncherPage::Home: home_page_frame(app, layout, dark); break;
    case LauncherPage::Discover:
      placeholder_page("Discover", "Browse games by genre, player count and rating. Discover is not connected yet.");
      break;
    case LauncherPage::Store:
      placeholder_page("Store", "Prisms and game prices will live here. The store is not connected yet.");
      break;
    case LauncherPage::Guilds: placeholder_page("Guilds", "You're not in a guild."); break;
    case LauncherPage::Settings: placeholder_page("Settings", "Appearance"); break;
    case LauncherPage::Friends: friends_page_frame(app, dark); break;
    case LauncherPage::Me: me_page_frame(app, layout, dark); break;
    case LauncherPage::Create: return create_page_frame(app, dark, layout);
  }
  return {};
}

}  // namespace hv::player
