// The agent bridge that the editor starts for its AI chat. Its line protocol
// arrives with the agent program's own code; until then it says so.
#include "platform/os/output.h"

int main() {
  hv::err_line("halvern-agent: not available in this build yet");
  return 1;
}
