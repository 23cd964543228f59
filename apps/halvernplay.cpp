// The launcher and hub. Its window and pages arrive with the launcher's own
// code; until then it says so instead of pretending to start.
#include "platform/os/output.h"

int main() {
  hv::err_line("halvernplay: the launcher is not available in this build yet");
  return 1;
}
