#include "code/workspace/app_sender.h"

namespace hv::code {

CommandSender app_command_sender(std::shared_ptr<Channel<engine::AppMessage>> app) {
  return [app = std::move(app)](engine::AgentRequest request) {
    // A closed channel drops the message, and with it the request's end of
    // the reply slot.
    app->send(engine::app::Command{std::move(request)});
  };
}

}  // namespace hv::code
