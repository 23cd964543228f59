#pragma once
// The launcher's session at start: the pair in session.json is renewed at
// once, so a player who signed in earlier starts signed in.

#include "project/session/account_session.h"

namespace hv::player {

// No readable pair: signed out, and a file that did not open stays. A
// renewed pair is sealed again and signs the player in. A refused refresh
// removes the file; a platform that does not answer at all leaves it for
// the next start, and the launcher starts signed out.
project::SessionSlot start_launcher_session();

}  // namespace hv::player
