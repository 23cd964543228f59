/*
 * Applies launcher actions, and later the answers of the sign-in threads, to the one LauncherApp.
 * A sign-in action copies the form's texts into a detached thread and keeps the receiving channel
 * in google_task or email_task. The poll functions take the outcome from that channel, reset the
 * pointer, and then either open a session through signed_in or leave a text in auth_error or a
 * notice. The two pointers double as the in-progress flags, and each start checks both, so one
 * sign-in runs at a time. The threads never touch LauncherApp itself, which is why its fields need
 * no lock here.
 */
#include "player/app/account_flow.h"

#include "platform/text/lower_case.h"
#include "platform/threads/detached.h"
#include "player/app/email_sign_in.h"
#include "project/session/session_file.h"

namespace hv::player {
namespace {

namespace la = launcher_action;

// A Google or email thread's own stack; the flow needs little.
constexpr std::size_t kGoogleThreadStack = std::size_t{1} << 20;
constexpr std::size_t kEmailThreadStack = std::size_t{1} << 20;

// The common end of the email and the Google flow. The reply is taken by value so that its user
// and access token can be moved into the session, and an error left by an earlier attempt is
// cleared.
void signed_in(LauncherApp& app, project::AuthResponse reply, std::string notice) {
  project::adopt_session(app.session, std::move(reply.user), std::move(reply.access_token), reply.refresh_token);
  app.page = LauncherPage::Home;
  app.account.auth_error.clear();
  queue_notice(app.notices, std::move(notice));
}

// Starts one Google thread with a fresh channel whose receiving end the
// flow keeps.
void start_google_thread(LauncherApp& app, std::function<void(ChannelSender<GoogleOutcome>)> body) {
  auto channel = std::make_shared<Channel<GoogleOutcome>>();
  // Overwrites whatever task was stored, and the outcome of a replaced channel would never be
  // polled. Callers therefore check google_task and email_task first.
  app.account.google_task = channel;
  ChannelSender<GoogleOutcome> sender(channel);
  // A thread that cannot start drops its sender, which the poll reports as
  // a sign-in that stopped.
  (void)spawn_detached(kGoogleThreadStack, [body = std::move(body), sender]() mutable { body(std::move(sender)); });
}

// Starts the email sign-in (or the sign-up and its sign-in) on a thread of
// its own with copies of the form's texts: the platform may take its
// timeouts to answer, and the window keeps drawing meanwhile. The thread
// wakes the window once it has sent its outcome.
void start_email_thread(LauncherApp& app, bool sign_up) {
  const AccountFlow& flow = app.account;
  auto channel = std::make_shared<Channel<EmailOutcome>>();
  app.account.email_task = channel;
  ChannelSender<EmailOutcome> sender(channel);
  // The values follow the member order of SignUpForm; all five are strings, so the compiler would
  // not notice a swap. The handle goes as typed, while the Google actions lower-case it first.
  SignUpForm form{flow.birthdate, flow.display_name, flow.email, flow.handle, flow.password};
  // A thread that cannot start drops its sender, which the poll reports as
  // a sign-in that stopped.
  (void)spawn_detached(kEmailThreadStack, [sender, form = std::move(form), sign_up, wake = app.services.wake] {
    // The outcome is sent before the wake: a window woken first could poll an empty channel and
    // wait for its next repaint. A plain sign-in uses only the email and password of the form.
    sender.send({sign_up, sign_up ? email_sign_up(form) : email_login(form.email, form.password)});
    if (wake) wake();
  });
}

}  // namespace

// The visitor picks its branch by the action's type at compile time, and a type with no branch
// changes nothing. Each return leaves only the visitor, after which the function has nothing more
// to do.
void account_flow(LauncherApp& app, const LauncherAction& action) {
  AccountFlow& flow = app.account;
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, la::OpenEditor> || std::is_same_v<A, la::CreateProject>) {
          // Checked before anything is launched, so a signed-out player starts no engine and the
          // New project window keeps its state.
          if (!app.session) {
            app.page = LauncherPage::Home;
            queue_notice(app.notices, "Create an account or sign in to use Halvern Rire.");
            return;
          }
          Status started;
          if constexpr (std::is_same_v<A, la::OpenEditor>) {
            // Only an action that names a folder can meet a running editor. Without one,
            // launch_editor picks an unused Untitled name, so there is nothing to compare.
            if (a.folder && app.editors.running(*a.folder)) {
              queue_notice(app.notices, "The editor is already open on this project.");
              return;
            }
            started = launch_editor(a.folder, app.prefs, std::nullopt, app.services.engine, &app.editors);
          } else {
            // The name is passed on as the project path itself; launch_editor adds the projects
            // folder only when it gets no path at all.
            started = launch_editor(std::filesystem::path(a.name), app.prefs, a.template_name, app.services.engine,
                                    &app.editors);
          }
          // The New project window stays open, with the name as typed and
          // the reason, until a create succeeds.
          if constexpr (std::is_same_v<A, la::CreateProject>) {
            app.new_project.message = started ? std::string() : started.error().message;
            if (started) app.new_project.open = false;
          }
          if (started) {
            queue_notice(app.notices, "Opened the editor.");
            // A start that made a project (a new one, or the next Untitled)
            // lists it at once, and "Open editor" then opens it rather than
            // making another.
            bool made = true;
            // A create counts as made; an open counts only when it named no folder. Opening an
            // existing card therefore does not trigger a new scan.
            if constexpr (std::is_same_v<A, la::OpenEditor>) made = !a.folder;
            if (made) app.projects.scanned = false;
          } else {
            queue_notice(app.notices, started.error().message, true);
          }
        } else if constexpr (std::is_same_v<A, la::ShowAccount>) {
          if (app.session) app.page = LauncherPage::Me;
        } else if constexpr (std::is_same_v<A, la::ShowSignIn>) {
          flow.sign_up_mode = false;
        } else if constexpr (std::is_same_v<A, la::SignIn> || std::is_same_v<A, la::SignUp>) {
          // One test covers both kinds of sign-in here. The Google branches below test the two
          // tasks separately so that the notice can name the one that is running.
          if (signing_in(flow)) {
            queue_notice(app.notices, "Signing in is already in progress.");
            return;
          }
          start_email_thread(app, std::is_same_v<A, la::SignUp>);
        } else if constexpr (std::is_same_v<A, la::StartGoogle>) {
          if (flow.email_task) {
            queue_notice(app.notices, "Signing in is already in progress.");
            return;
          }
          if (flow.google_task) {
            queue_notice(app.notices, "Google Sign-In is already in progress.");
            return;
          }
          queue_notice(app.notices, "Opening Google in your browser\u2026 finish there, then return here.");
          // The texts are captured by value because the form stays editable while the player is in
          // the browser; later typing does not reach this attempt.
          start_google_thread(app, [settings = app.services.google, handle = to_lowercase_text(flow.handle),
                                    birthdate = flow.birthdate,
                                    name = flow.display_name](ChannelSender<GoogleOutcome> sender) {
            start_google_sign_in(std::move(sender), settings, handle, birthdate, name);
          });
        } else if constexpr (std::is_same_v<A, la::FinishGoogle>) {
          if (flow.email_task) {
            queue_notice(app.notices, "Signing in is already in progress.");
            return;
          }
          if (flow.google_task) {
            queue_notice(app.notices, "Google Sign-In is already in progress.");
            return;
          }
          // The grant is stored by poll_google_task when Google's answer still needs a profile,
          // and emptied once signed in. With no grant there is nothing to finish, so the form
          // leaves the completing state and the player starts over.
          if (flow.pending_grant.empty()) {
            flow.auth_error = "Google Sign-In expired. Tap Sign up with Google again.";
            flow.completing_google = false;
            return;
          }
          // The grant is copied, not moved: if this attempt fails, pending_grant is still there
          // and the player can correct the handle or birthday and try again.
          start_google_thread(app, [grant = flow.pending_grant, handle = to_lowercase_text(flow.handle),
                                    birthdate = flow.birthdate,
                                    name = flow.display_name](ChannelSender<GoogleOutcome> sender) {
            finish_google_sign_up(std::move(sender), grant, handle, birthdate, name);
          });
        } else if constexpr (std::is_same_v<A, la::SignOut>) {
          // The stored session goes as well as the one in memory; otherwise the next start could
          // renew it and sign the player back in.
          project::delete_session_file();
          app.session.reset();
          app.page = LauncherPage::Home;
          flow.sign_up_mode = false;
          flow.auth_error.clear();
          queue_notice(app.notices, "Signed out.");
        } else if constexpr (std::is_same_v<A, la::Notify>) {
          queue_notice(app.notices, a.text);
        }
      },
      action);
}

void poll_google_task(LauncherApp& app, const FrameClock& clock) {
  AccountFlow& flow = app.account;
  if (!flow.google_task) return;
  auto outcome = flow.google_task->try_recv();
  if (!outcome) {
    // An empty channel has two meanings: while it is open the thread is still working, and once
    // closed no answer will come. Without the reset below, signing_in would stay true and block
    // every later attempt.
    if (!flow.google_task->closed()) {
      if (clock.repaint_after) clock.repaint_after(0.25);
      return;
    }
    flow.google_task.reset();
    queue_notice(app.notices, "Google Sign-In stopped unexpectedly.", true);
    return;
  }
  // Reset before the outcome is applied, so the form can send its next request at once, such as
  // the profile that NeedsProfile asks for. The outcome has already been taken from the channel
  // and does not depend on it.
  flow.google_task.reset();
  namespace go = google_outcome;
  // A failure leaves pending_grant and completing_google as they were, so a failed finish can be
  // repeated.
  if (auto* failed = std::get_if<go::Failed>(&*outcome)) {
    flow.auth_error = classify_auth_error(failed->text);
  } else if (auto* needs = std::get_if<go::NeedsProfile>(&*outcome)) {
    flow.pending_grant = std::move(needs->grant);
    flow.completing_google = true;
    flow.sign_up_mode = true;
    flow.auth_error.clear();
    // The name from Google only fills an empty field; one the player has typed is kept.
    if (flow.display_name.empty() && !needs->display_name.empty()) flow.display_name = std::move(needs->display_name);
    queue_notice(app.notices, "Choose a handle and birthday to finish your account.");
  } else if (auto* done = std::get_if<go::SignedIn>(&*outcome)) {
    signed_in(app, std::move(done->reply), "Signed in with Google.");
    flow.completing_google = false;
    flow.pending_grant.clear();
  }
}

// Stays true after the thread has ended, until the next poll takes the outcome and resets the
// task.
bool signing_in(const AccountFlow& flow) { return flow.google_task || flow.email_task; }

void poll_email_task(LauncherApp& app, const FrameClock& clock) {
  AccountFlow& flow = app.account;
  if (!flow.email_task) return;
  auto outcome = flow.email_task->try_recv();
  if (!outcome) {
    if (!flow.email_task->closed()) {
      // The thread wakes the window when it answers; this is the fallback.
      if (clock.repaint_after) clock.repaint_after(0.25);
      return;
    }
    flow.email_task.reset();
    // Shown in the form, unlike the Google case, which queues a notice.
    flow.auth_error = "Signing in stopped unexpectedly. Try again.";
    return;
  }
  flow.email_task.reset();
  if (!outcome->reply)
    flow.auth_error = classify_auth_error(outcome->reply.error().message);
  else
    signed_in(app, std::move(*outcome->reply), outcome->sign_up ? "Account created." : "Signed in.");
}

void select_tab_by_label(LauncherApp& app, std::string_view label) {
  if (!app.session) return;
  // Labels must match exactly, so "home" changes nothing. "Create" and "Engine" are two names for
  // the same page.
  static constexpr std::pair<std::string_view, LauncherPage> kTabs[] = {
      {"Home", LauncherPage::Home},     {"Discover", LauncherPage::Discover}, {"Store", LauncherPage::Store},   {"Friends", LauncherPage::Friends},
      {"Me", LauncherPage::Me},         {"Create", LauncherPage::Create},     {"Engine", LauncherPage::Create}, {"Guilds", LauncherPage::Guilds},
      {"Settings", LauncherPage::Settings},
  };
  for (const auto& [name, tab] : kTabs) {
    if (name != label) continue;
    app.page = tab;
    return;
  }
}

}  // namespace hv::player
