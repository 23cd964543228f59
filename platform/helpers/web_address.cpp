/*
 * The two open functions check or convert their argument and then pass it to start_opener, which
 * spawns xdg-open without pipes and leaves its reaping to a detached thread. Success therefore
 * means only that the opener started, not that anything was shown.
 */
#include "platform/helpers/web_address.h"

#include <memory>
#include <system_error>

#include "platform/os/process.h"
#include "platform/text/ascii_case.h"
#include "platform/threads/detached.h"

namespace hv {

Status start_opener(const std::string& target) {
  ProcessSpec spec;
  spec.program = "xdg-open";
  spec.args = {target};
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  auto child = Process::spawn(spec);
  if (!child) return fail(child.error().message);
  // The opener hands the target on and ends; it is reaped aside, so the
  // caller goes on at once.
  auto opener = std::make_shared<Process>(std::move(*child));
  (void)spawn_detached(std::size_t{64} << 10, [opener] { opener->wait(); });
  return {};
}

Status open_web_address(const std::string& url) {
  if (!ascii_istarts_with(url, "https://") && !ascii_istarts_with(url, "http://"))
    return fail("open browser: only http and https addresses are opened");
  if (Status started = start_opener(url); !started) return fail("open browser: " + started.error().message);
  return {};
}

Status open_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // The error_code overload reports failure without throwing. With /home as the current folder,
  // "docs" becomes "/home/docs".
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec || absolute.empty()) return fail("open folder: " + folder.string() + " has no absolute form");
  if (Status started = start_opener(absolute.string()); !started)
    return fail("open folder: " + started.error().message);
  return {};
}

}  // namespace hv
