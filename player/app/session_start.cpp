#include "player/app/session_start.h"

#include "project/session/session_file.h"
#include "project/session/token_refresh.h"

namespace hv::player {

project::SessionSlot start_launcher_session() {
  auto pair = project::read_session(project::session_file_path());
  if (!pair) return std::nullopt;
  auto renewed = project::refresh_tokens(pair->refresh_token);
  if (!renewed) {
    if (!renewed.error().no_response) project::delete_session_file();
    return std::nullopt;
  }
  (void)project::write_sealed_session(renewed->access_token, renewed->refresh_token);
  return project::AccountSession{std::move(renewed->access_token), std::move(renewed->user)};
}

}  // namespace hv::player
