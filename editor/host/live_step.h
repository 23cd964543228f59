#pragma once
// The live session's share of each editor frame: greeting the host again
// when a member waits too long, the room's sends, the session's texts as
// notices, presence, the queued commands, and the shared code buffers.

#include <chrono>
#include <cstdint>
#include <string>

#include "editor/state/editor_state.h"

namespace hv::code {
struct OutsideWriter;
}

namespace hv::editor {

struct LiveSession;

// A member waiting this long for the host's scene, or for its next part,
// greets the host again.
inline constexpr std::chrono::seconds kLiveGreetAgain{15};
inline constexpr std::chrono::milliseconds kLiveHereInterval{100};

// `now` on the live session's clock, the steady one.
void step_live_session(EditorState& s, std::chrono::steady_clock::time_point now);

// What this editor says of itself: its selection in the host's ids, its
// code cursor in the Workshop, its pointer point in the Scene view.
json::Value live_here_message(EditorState& s, const LiveSession& live);

// A peer of the room as a writer of the Workshop's change and code marks:
// "peer:<id>", its name, its palette colour and marker.
code::OutsideWriter peer_writer(std::uint64_t peer, std::string name);

}  // namespace hv::editor
