#pragma once
// Screenshot requests of a frame: the agent's (with their reply) and the
// --shot file's. A request with `editor` true is taken from the window as
// shown; the others from a second picture of the game alone, without the
// editor and the engine overlay.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/sim/agent_request.h"
#include "platform/core/result.h"
#include "render/present/frame.h"

namespace hv::shell {

struct ShotRequest {
  std::optional<engine::AgentRequest> request;  // none for --shot
  std::string path;
  bool editor = false;
};

// Saves the picture (8-bit RGBA PNG) and answers: the agent gets {"path"}
// or the error; without one, "Saved <path>" on standard output or
// "Screenshot failed: <error>" on standard error.
void finish_shot(ShotRequest request, const Result<render::ScreenshotImage>& picture);

}  // namespace hv::shell
