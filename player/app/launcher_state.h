#pragma once
// The launcher's whole state, one record owned by the UI thread: the start
// state and the page shown, the preferences and the Engine tab's projects,
// the session, the account form and flow, the queued actions, the notices,
// the background tasks (Google sign-in, the toolchain check) and the social
// layer. The pages edit it and queue actions and social commands while they
// draw; the frame step applies them afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/threads/channel.h"
#include "player/app/editor_start.h"
#include "player/app/email_sign_in.h"
#include "player/app/launcher_records.h"
#include "player/app/local_projects.h"
#include "player/app/notices.h"
#include "player/app/prefs.h"
#include "player/google_auth/google_sign_in.h"
#include "player/social/social_state.h"
#include "player/toolchain/toolchain_installer.h"
#include "project/session/account_session.h"

namespace hv::player {

enum class LauncherPage : std::uint8_t { Home = 0, Discover, Store, Friends, Me, Create, Guilds, Settings };

struct AccountFlow {
  // Present while a Google thread runs; it sends one outcome.
  std::shared_ptr<Channel<GoogleOutcome>> google_task;
  // Present while an email sign-in or sign-up waits for the platform on a
  // thread of its own; it sends one outcome.
  std::shared_ptr<Channel<EmailOutcome>> email_task;
  std::string email;
  std::string password;
  std::string handle;
  std::string display_name;
  std::string birthdate;  // year-month-day, composed by the Me page
  std::string birth_month;
  std::string birth_day;
  std::string birth_year;
  std::string auth_error;
  std::string pending_grant;
  bool sign_up_mode = false;
  bool show_password = false;
  bool completing_google = false;
};

namespace launcher_action {
struct OpenEditor {
  std::optional<std::filesystem::path> folder;
};
struct CreateProject {
  std::string name;  // the new project's folder, as the dialog formed it
  std::string template_name;
};
struct ShowAccount {};
struct ShowSignIn {};
struct SignIn {};
struct SignUp {};
struct StartGoogle {};
struct FinishGoogle {};
struct SignOut {};
struct Notify {
  std::string text;
};
}  // namespace launcher_action

using LauncherAction =
    std::variant<launcher_action::OpenEditor, launcher_action::CreateProject, launcher_action::ShowAccount,
                 launcher_action::ShowSignIn, launcher_action::SignIn, launcher_action::SignUp,
                 launcher_action::StartGoogle, launcher_action::FinishGoogle, launcher_action::SignOut,
                 launcher_action::Notify>;

// What the launcher hands its background work and its child programs: how
// Google sign-in reaches the browser, how the event stream waits between
// attempts, how a thread wakes the window for a new frame (safe from any
// thread), where the toolchain check works, where the engine program is
// looked for and how a deleted project's folder is removed.
struct LauncherServices {
  GoogleSettings google;
  BackoffWait wait_backoff = wait_unless_stopped;
  std::function<void()> wake;
  ToolchainEnv toolchain;
  EngineLookup engine;
  FolderRemover remove_project = remove_project_folder;
};

// The top bar's part: its search text, the notifications flag it toggles
// itself, and the copies of the Engine-tab and signed-in flags the frame
// refreshes every frame.
struct TopBarState {
  std::string search_query;
  bool notifications_open = false;
  bool engine_tab = false;
  bool signed_in = false;
};

struct LauncherApp {
  StartState start_state = StartState::Blank;
  LauncherPage page = LauncherPage::Home;
  LauncherPrefs prefs;
  bool show_engine_tab = true;
  bool style_installed = false;
  ProjectList projects;
  NewProjectDialog new_project;
  ToolchainCheck toolchain;
  TopBarState top_bar;
  project::SessionSlot session;
  AccountFlow account;
  std::vector<LauncherAction> actions;
  Notices notices;
  std::optional<SocialState> social;
  // The add-friend box's and the message composer's texts.
  std::string add_friend_text;
  std::string message_text;
  // Queued by the pages while they draw; sent after the frame.
  std::vector<SocialCommand> social_commands;
  bool dark = true;
  // The toasts of the last frame step, for the window to draw.
  std::vector<NoticeToast> toasts;
  LauncherServices services;
  OpenEditors editors;
};

}  // namespace hv::player
