#pragma once
// What a view's caller draws over the finished picture (the UI), handed to
// the post chain so that it goes into the chain's last pass rather than a
// pass of its own over the whole image.

#include <functional>
#include <vector>

#include "render/gpu/command_recorder.h"

namespace hv::render {

struct PostOverlay {
  // Records the draws into the rendering instance open on the output, after
  // the pass's own draw; `depth_format` is that instance's depth attachment's
  // (VK_FORMAT_UNDEFINED: none).
  std::function<RenderStatus(CommandRecorder& recorder, VkFormat depth_format)> draw;
  // Parts of the output the draws paint over whole: a pass that would clear
  // them first may leave them as they are.
  std::vector<VkRect2D> opaque;
  // The output outside the pass's area holds already what the draws and
  // the clear would leave there (an earlier frame drew it): it is left as
  // it is.
  bool outside_kept = false;
  bool drawn = false;  // set by the pass that drew it
};

}  // namespace hv::render
