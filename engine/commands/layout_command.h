#pragma once
// Layer 4 of the engine: the layout check. Looks at the placed world as a
// level reviewer would: what floats, what stands on nothing, what is left in
// the default grey, and whether props wall off the named landmarks or the
// way to them from the player. One physics update first; nothing else
// changes.

#include "json/value/value.h"

namespace hv::engine {

class Engine;

// {ok, issues, floaters, buried, blocked, landmarks, checked, tip?}; `greys`
// and `access` are on unless given as false.
json::Value layout_command(Engine& engine, const json::Value& args);

}  // namespace hv::engine
