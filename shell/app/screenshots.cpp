/*
 * Saves a finished picture as a PNG and reports the path or the error, to the agent when the
 * request has one and to the console otherwise.
 */
#include "shell/app/screenshots.h"

#include "asset/load/png_write.h"
#include "platform/os/output.h"

namespace hv::shell {

void finish_shot(ShotRequest shot, const Result<render::ScreenshotImage>& picture) {
  // A picture that was not captured passes its own error into saved, so both kinds of failure
  // leave by the one branch below.
  Status saved = picture ? asset::save_png(shot.path,
                                           std::string_view(reinterpret_cast<const char*>(picture->pixels.data()),
                                                            picture->pixels.size()),
                                           picture->width, picture->height)
                         : Status(std::unexpected(picture.error()));
  if (!saved) {
    if (shot.request)
      std::move(*shot.request).reply_error(saved.error().message);
    else
      err_line("Screenshot failed: " + saved.error().message);
    return;
  }
  if (shot.request) {
    json::Value reply = json::Value::object();
    reply.set("path", shot.path);
    std::move(*shot.request).reply_ok(std::move(reply));
  } else {
    out_line("Saved " + shot.path);
  }
}

}  // namespace hv::shell
