#include "platform/helpers/web_address.h"

#include <memory>

#include "platform/os/process.h"
#include "platform/text/ascii_case.h"
#include "platform/threads/detached.h"

namespace hv {

Status open_web_address(const std::string& url) {
  if (!ascii_istarts_with(url, "https://") && !ascii_istarts_with(url, "http://"))
    return fail("open browser: only http and https addresses are opened");
  ProcessSpec spec;
  spec.program = "xdg-open";
  spec.args = {url};
  spec.pipe_stdin = spec.pipe_stdout = spec.pipe_stderr = false;
  auto child = Process::spawn(spec);
  if (!child) return fail("open browser: " + child.error().message);
  // The opener hands the address on and ends; it is reaped aside, so the
  // caller goes on at once.
  auto opener = std::make_shared<Process>(std::move(*child));
  (void)spawn_detached(std::size_t{64} << 10, [opener] { opener->wait(); });
  return {};
}

}  // namespace hv
