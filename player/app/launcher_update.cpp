/*
 * Brings background results into the launcher's state, then empties the queues that drawing
 * filled. Toolchain messages become notices, and an ended social session becomes a queued
 * sign-out, which run_queued_actions passes to account_flow. finish_notices comes last of these,
 * so notices from the polls show as toasts in the same frame.
 */
#include "player/app/launcher_update.h"

#include "player/app/account_flow.h"
#include "project/session/platform_base.h"

namespace hv::player {
namespace {

void take_toolchain_notices(LauncherApp& app, std::vector<ToolchainNotice>& notices) {
  for (ToolchainNotice& n : notices) queue_notice(app.notices, std::move(n.text), n.is_error);
  notices.clear();
}

// A layer without a session is dropped with its drafts, a session without a layer starts one, and
// only when both exist are events applied. A layer started in this step is therefore first drained
// in the next.
void step_social_layer(LauncherApp& app) {
  if (!app.session && app.social) {
    app.social.reset();
    app.add_friend_text.clear();
    app.message_text.clear();
  } else if (app.session && !app.social) {
    app.social = start_social_layer({project::platform_base_url_from_env(), app.session->access_token,
                                     app.services.wake, app.services.wait_backoff});
  } else if (app.session && app.social) {
    if (auto tokens = apply_social_events(*app.social); tokens && app.session)
      app.session->access_token = std::move(tokens->access_token);
    // Queued, not run here: the layer stays until a later step finds the session gone.
    if (app.social->session_ended) app.actions.push_back(launcher_action::SignOut{});
  }
}

}  // namespace

void start_toolchain_check(LauncherApp& app) {
  std::vector<ToolchainNotice> notices;
  Status started = start_toolchain_check(app.toolchain, notices, app.services.toolchain);
  take_toolchain_notices(app, notices);
  if (!started) queue_notice(app.notices, "Engine tools: " + started.error().message, true);
}

void poll_toolchain(LauncherApp& app, const FrameClock& clock) {
  if (!app.toolchain.toolchain_rx) return;
  std::vector<ToolchainNotice> notices;
  const auto again = poll_toolchain_check(app.toolchain, notices);
  take_toolchain_notices(app, notices);
  if (again && clock.repaint_after) clock.repaint_after(std::chrono::duration<double>(*again).count());
}

void poll_background_tasks(LauncherApp& app, const FrameClock& clock) {
  if (app.account.google_task) poll_google_task(app, clock);
  if (app.account.email_task) poll_email_task(app, clock);
  poll_toolchain(app, clock);
  step_social_layer(app);
}

void run_queued_actions(LauncherApp& app) {
  // Moved out first, because account_flow may push to app.actions, and growing the vector being
  // walked would invalidate the loop.
  std::vector<LauncherAction> actions = std::move(app.actions);
  app.actions.clear();
  for (const LauncherAction& action : actions) account_flow(app, action);
}

void finish_notices(LauncherApp& app, const FrameClock& clock) {
  app.toasts = show_notices(app.notices, clock, app.dark);
}

void send_social_commands(LauncherApp& app) {
  std::vector<SocialCommand> commands = std::move(app.social_commands);
  app.social_commands.clear();
  // The queue is already empty here, so commands queued without a layer never reach a later one.
  if (!app.social) return;
  for (SocialCommand& command : commands) app.social->commands.send(std::move(command));
}

}  // namespace hv::player
