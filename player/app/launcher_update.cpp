#include "player/app/launcher_update.h"

#include "player/app/account_flow.h"
#include "project/session/platform_base.h"

namespace hv::player {
namespace {

void step_social_layer(LauncherApp& app) {
  if (app.session && !app.social) {
    app.social = start_social_layer({project::platform_base_url_from_env(), app.session->access_token,
                                     app.services.wake, app.services.wait_backoff});
  }
  if (app.session && app.social) {
    if (auto tokens = apply_social_events(*app.social); tokens && app.session)
      app.session->access_token = std::move(tokens->access_token);
    if (app.social->session_ended) app.actions.push_back(launcher_action::SignOut{});
  } else if (!app.session && app.social) {
    app.social.reset();
    app.add_friend_text.clear();
    app.message_text.clear();
  }
}

}  // namespace

void update_launcher(LauncherApp& app, const FrameClock& clock) {
  if (app.account.google_task) poll_google_task(app, clock);
  std::vector<LauncherAction> actions = std::move(app.actions);
  app.actions.clear();
  for (const LauncherAction& action : actions) account_flow(app, action);
  step_social_layer(app);
  app.toasts = show_notices(app.notices, clock, app.dark);
}

void send_social_commands(LauncherApp& app) {
  std::vector<SocialCommand> commands = std::move(app.social_commands);
  app.social_commands.clear();
  if (!app.social) return;
  for (SocialCommand& command : commands) app.social->commands.send(std::move(command));
}

}  // namespace hv::player
