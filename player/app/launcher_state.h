#pragma once
// The launcher state's account and social share: the session slot, the
// current tab, the account form and flow, the queued actions, the notices
// and the social layer. It is a plain record owned by the UI thread; the
// pages queue actions and social commands while they draw, and the frame
// step (launcher_update.h) applies them afterwards.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/threads/channel.h"
#include "player/app/notices.h"
#include "player/google_auth/google_sign_in.h"
#include "player/social/social_state.h"
#include "project/session/account_session.h"

namespace hv::player {

enum LauncherTab : int { kHomeTab = 0, kDiscoverTab, kStoreTab, kFriendsTab, kMeTab, kCreateTab, kGuildsTab, kSettingsTab };

struct AccountFlow {
  // Present while a Google thread runs; it sends one outcome.
  std::shared_ptr<Channel<GoogleOutcome>> google_task;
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
  std::string name;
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

// What the launcher hands its background work: how Google sign-in reaches
// the browser, how the event stream waits between attempts, and how a
// thread wakes the window for a new frame (safe from any thread).
struct LauncherServices {
  GoogleSettings google;
  BackoffWait wait_backoff = wait_unless_stopped;
  std::function<void()> wake;
};

struct LauncherApp {
  project::SessionSlot session;
  int tab = kHomeTab;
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
};

}  // namespace hv::player
