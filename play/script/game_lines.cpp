/*
 * Sends one shortened line to standard output, the queue of world events and the list of recent
 * lines.
 */
#include "play/script/game_lines.h"

#include "platform/os/output.h"
#include "platform/text/utf8.h"


namespace hv::play {

void print_game_line(ScriptState& state, std::string_view text) {
  std::string line = cut_long_line(text, kOutputLineBytes);
  out_line(line);
  if (state.world_events.size() < kWaitingWorldEvents) state.world_events.push_back(engine::PrintEvent{line});
  // Moved last, as the event above needs its own copy.
  state.printed_lines.push_back(std::move(line));
  while (state.printed_lines.size() > kPrintedLines) state.printed_lines.pop_front();
}

}  // namespace hv::play
