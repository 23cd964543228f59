// The launcher and hub. Its window and pages arrive with the launcher's own
// code; until then it renews the stored session, as its start does, and says
// that the window is not there instead of pretending to start.
#include "platform/os/output.h"
#include "player/app/session_start.h"

int main() {
  (void)hv::player::start_launcher_session();
  hv::err_line("halvernplay: the launcher is not available in this build yet");
  return 1;
}
