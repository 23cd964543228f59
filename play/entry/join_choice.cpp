/*
 * Decides which room a run joins. The checks go from refusal to default to a named id, and a
 * malformed id joins none instead of falling back to the default.
 */
#include "play/entry/join_choice.h"

#include "platform/os/output.h"
#include "platform/text/quote.h"
#include "play/export/game_id.h"

namespace hv::play {

engine::JoinChoice join_choice(Args flags, bool player) {
  using Kind = engine::JoinChoice::Kind;
  if (!player || has_arg(flags, "--no-join")) return {};
  const std::optional<std::size_t> at = find_option(flags, "--game-id");
  if (!at || *at + 1 >= flags.size()) return {Kind::Default, ""};
  const std::string& id = flags[*at + 1];
  if (!is_game_id(id)) {
    err_line("--game-id " + quote(id) + " is not a game id; not joining a room");
    return {};
  }
  return {Kind::Id, id};
}

}  // namespace hv::play
