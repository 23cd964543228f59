/*
 * Runs the sequence and vr commands against the live game. A sequence request is carried out part
 * by part on the game's one sequence player, and its answer is read from that same player after
 * the last part. A vr request takes write access to the script host's state and leaves the
 * checking and the answer to vr_command.
 */
#include "play/commands/sequence_vr_commands.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "play/game/game.h"

namespace hv::play {
namespace {

// True only for exactly true; anything else leaves the part out.
bool asked(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_bool() && v->as_bool();
}

// Takes the player as const, so listing the waiting events does not use them up.
json::Value sequence_report(const SequencePlayer& player) {
  // JSON has no number for infinity or NaN, so a length that is not finite is answered as null.
  const auto length_value = [](float length) { return std::isfinite(length) ? json::Value(length) : json::Value(); };
  json::Value sequences = json::Value::array();
  for (const auto& [name, def] : player.sequences) {
    json::Value s = json::Value::object();
    s.set("name", json::Value(name));
    s.set("length", length_value(sequence_duration(*def)));
    sequences.push_back(std::move(s));
  }
  // Stays null when nothing plays, so the reply has the "playing" key either way.
  json::Value playing;
  if (player.playing) {
    playing = json::Value::object();
    playing.set("name", json::Value(player.playing->name));
    playing.set("time", json::Value(player.playing->time));
    playing.set("length", length_value(sequence_duration(*player.playing->def)));
  }
  json::Value events = json::Value::array();
  for (const SequenceEvent& e : player.events) {
    json::Value event = json::Value::object();
    event.set("sequence", json::Value(e.sequence));
    event.set("kind", json::Value(sequence_event_kind_name(e.kind)));
    if (e.cue) event.set("cue", json::Value(*e.cue));
    events.push_back(std::move(event));
  }
  json::Value reply = json::Value::object();
  reply.set("sequences", std::move(sequences));
  reply.set("playing", std::move(playing));
  reply.set("events", std::move(events));
  return reply;
}

}  // namespace

Result<json::Value> run_sequence_command(Game& game, engine::Engine& engine, const json::Value& args) {
  SequencePlayer& player = game.sequence_player;
  if (const json::Value* play = args.find("play")) {
    if (!play->is_string()) return fail("play takes a sequence name");
    const auto report = [&game](std::string m) { game.script_host.report_error(std::move(m)); };
    // Played before the other parts are looked at, so {"play": "intro", "seek": 2} seeks in what
    // plays after the start, not in what played before the command.
    if (Status s = player.play(engine, play->as_string(), report); !s) return std::unexpected(s.error());
  }
  if (const json::Value* seek = args.find("seek")) {
    if (!seek->is_number()) return fail("seek takes seconds");
    if (!player.playing) return fail("seek: no sequence is playing");
    player.seek(engine, float(seek->as_double()));
  }
  if (asked(args, "skip")) {
    // Each part looks at the player anew, since an earlier part may have changed it: when skip
    // leaves nothing playing, a stop asked for along with it fails.
    if (!player.playing) return fail("skip: no sequence is playing");
    player.skip(engine);
  }
  if (asked(args, "stop")) {
    if (!player.playing) return fail("stop: no sequence is playing");
    player.end(engine, SequenceEventKind::Stopped);
  }
  return sequence_report(player);
}

Result<json::Value> run_vr_command(Game& game, engine::Engine& engine, const engine::MainExchange& exchange,
                                   const json::Value& args) {
  // The handle lives until the function returns, so vr_command works on vr_sim and vr under one
  // write access.
  auto state = game.script_host.state->write();
  return vr_command(args, state->vr_sim, state->vr, headset_input(exchange), engine.camera, engine.input);
}

}  // namespace hv::play
