// The launcher and hub. Start-up installs or fetches a newer release before
// any window; the launcher's own window and pages arrive with the
// launcher's own code, and until then its window step says so instead of
// pretending to start.
#include "platform/os/output.h"
#include "player/launcher/launcher_main.h"

namespace {

// The launcher window step.
int open_launcher_window(const hv::player::LaunchOptions&) {
  hv::err_line("halvernplay: the launcher is not available in this build yet");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  return hv::player::launcher_main(argc, argv, {.open_launcher_window = open_launcher_window, .platform_base_url = {}});
}
