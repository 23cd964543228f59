// The launcher and hub. Start-up installs or fetches a newer release before
// any window; then either the update window shows the update's progress or
// the launcher window opens with the start options.
#include "player/launcher/launcher_main.h"
#include "player/window/gl_window.h"
#include "player/window/launcher_window.h"
#include "player/window/update_window_run.h"
#include "project/session/platform_base.h"

int main(int argc, char** argv) {
  return hv::player::launcher_main(argc, argv,
                                   {.open_display = hv::player::open_display,
                                    .open_launcher_window = hv::player::open_launcher_window,
                                    .open_update_window = hv::player::open_update_window,
                                    .platform_base_url = hv::project::platform_base_url_from_env});
}
