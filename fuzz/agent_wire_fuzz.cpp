// Fuzz target for halvern-agent's standard input: the bytes, as the editor
// would write them and then close the pipe, are read line by line, decoded
// and routed by the program's own reader and session. Every message must be
// taken or answered with an error, every line the program writes must be
// one JSON object with a type, and the reader must come to the end of the
// input without a crash or a hang. No provider is reachable: the Messages
// API's address refuses connections and no sign-in program is on PATH.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "agent/keys/key_store.h"
#include "agent/session/run.h"
#include "agent/session/session.h"
#include "fuzz/fuzz_support.h"
#include "json/text/reader.h"

namespace agent = hv::agent;
namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path root = [] {
    const fs::path r = fuzz::fresh_folder("agent_wire");
    fs::create_directories(r / "bin");
    fs::create_directories(r / "home");
    ::setenv("PATH", (r / "bin").c_str(), 1);
    ::setenv("HOME", (r / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (r / "home").c_str(), 1);
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("CURSOR_API_KEY");
    return r;
  }();
  return root;
}

void check_line(std::string_view line) {
  hv::Result<hv::json::Value> value = hv::json::parse(line);
  fuzz::check(value.has_value() && value->is_object());
  const hv::json::Value* type = value->find("type");
  fuzz::check(type && type->is_string() && !type->as_string().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static agent::SealedKeys* keys = new agent::SealedKeys(hv::SealedFolder(folder() / "keys"));
  agent::Writer out([](std::string_view lines) {
    // One write may carry several lines, each ended by a line feed.
    fuzz::check(lines.ends_with('\n'));
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      check_line(lines.substr(0, end));
      lines.remove_prefix(end + 1);
    }
  });
  agent::SessionOptions options;
  options.api_base = "http://127.0.0.1:9";
  options.time_scale = 0.0001;
  // The input as a file the reader takes to its end.
  const int fd = ::memfd_create("editor", MFD_CLOEXEC);
  fuzz::check(fd >= 0);
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    fuzz::check(n > 0);
    at += static_cast<size_t>(n);
  }
  fuzz::check(::lseek(fd, 0, SEEK_SET) == 0);
  {
    agent::Session session(out, *keys, options);
    const hv::Status status = agent::run(fd, session);
    fuzz::check(status.has_value());
  }
  ::close(fd);
  return 0;
}
