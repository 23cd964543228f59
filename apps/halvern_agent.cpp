// The agent program that the editor's chat starts: one JSON object per line
// on standard input and output, one conversation, turns on the provider the
// model id chooses.
#include <unistd.h>

#include <cstdlib>

#include "agent/keys/key_store.h"
#include "agent/session/run.h"
#include "agent/session/session.h"

int main() {
  using namespace hv::agent;
  Writer out([](std::string_view line) {
    while (!line.empty()) {
      const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
      if (n <= 0) return;  // a failed write loses the line
      line.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  SealedKeys keys(hv::SealedFolder::for_user());
  SessionOptions options;
  if (const char* base = std::getenv("ANTHROPIC_BASE_URL"); base && *base) options.api_base = base;
  Session session(out, keys, options);
  if (auto status = run(STDIN_FILENO, session); !status) {
    session.fail("reading from the editor: " + status.error().message);
    return 1;
  }
  return 0;
}
