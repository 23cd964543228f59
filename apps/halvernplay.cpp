// The launcher and hub. Start-up installs or fetches a newer release before
// any window; the launcher's own window and pages arrive with the
// launcher's own code. Until then its window step renews the stored
// session, as the launcher's start does, and says that the window is not
// there instead of pretending to start.
#include "platform/os/output.h"
#include "player/app/session_start.h"
#include "player/launcher/launcher_main.h"
#include "project/session/platform_base.h"

namespace {

// The launcher window step.
int open_launcher_window(const hv::player::LaunchOptions&) {
  (void)hv::player::start_launcher_session();
  hv::err_line("halvernplay: the launcher is not available in this build yet");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  return hv::player::launcher_main(
      argc, argv,
      {.open_launcher_window = open_launcher_window, .platform_base_url = hv::project::platform_base_url_from_env});
}
