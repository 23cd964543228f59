// The game's start: the first load, and for a player's run that joins its
// platform room, the platform session (token, worker, join ticket, room
// chat, presence and the relay hand-off).

#include "engine/core/engine.h"
#include "engine/net/net_session.h"
#include "engine/sim/sim_exchange.h"
#include "play/cloud/join_ticket.h"
#include "play/cloud/session_start.h"
#include "play/game/game.h"
#include "project/session/platform_base.h"

namespace hv::play {

namespace {

// Allows the ticket's address in both relay policies, checks it, and opens
// the relay client with the ticket as its first line.
void hand_ticket_to_relay(Game& game, engine::Engine& engine, const std::string& game_id, const JoinTicket& ticket) {
  allow_relay_server(engine.net.policy.servers, ticket.addr);
  allow_relay_server(game.script_host.state->write()->net_policy.servers, ticket.addr);
  if (Status connected = engine::connect_relay(engine.net, ticket.addr, ticket_line(ticket)); !connected)
    game.report_error("join " + game_id + ": " + connected.error().message);
}

}  // namespace

void Game::pump_platform(engine::Engine& engine, engine::MainExchange& exchange) {
  engine.screenshots_dir = (folder / "screenshots").string();
  load_project(engine, exchange);
  if (join_allowed) {
    const std::string id = room_game_id(folder, game_id);
    const std::string base = project::platform_base_url_from_env();
    const std::optional<std::string> token = find_access_token(base, platform_times);
    if (token && player_mode) {
      const std::filesystem::path saves = script_host.state->read()->saves.folder();
      StartedWorker worker = start_platform_worker(base, *token, id, saves, platform_times);
      platform = std::move(worker.client);
      apply_platform_replies(std::move(worker.first_replies));
    }
    Result<JoinTicket> ticket = request_join_ticket(base, id, token, platform_times);
    if (!ticket) {
      report_error("Halvern Rire host unavailable for " + id + ": " + ticket.error().message +
                   ". Published games play only through the platform.");
    } else {
      if (token) {
        exchange.ui.room_chat_available = true;
        presence.reset();
        presence = start_room_chat(base, *token, ticket->server_id, platform_times);
      }
      hand_ticket_to_relay(*this, engine, id, *ticket);
    }
  }
  play::refresh_watch_snapshot(watch);
}

}  // namespace hv::play
