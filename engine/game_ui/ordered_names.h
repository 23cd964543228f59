#pragma once
// Layer 2 of the engine, the game user interface.
//
// The game screens that are open, in the order they were opened, and the
// screens that may be opened. Every path that opens or closes a screen goes
// through these operations, so no screen is listed twice and only known
// screens open.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::engine {

// A screen loaded from the project's ui files; only its name matters here.
struct ScreenDef;

struct OrderedNames {
  std::vector<std::string> open;
  std::map<std::string, std::shared_ptr<const ScreenDef>, std::less<>> known;

  // Fails with "no screen <name>; <known screens>" for an unknown name.
  Status check(std::string_view name) const;
  std::vector<std::string> known_names() const;
  // Opens a known screen; one already open stays where it is.
  Status insert(std::string_view name);
  // Closes every entry of that name; never fails.
  void remove(std::string_view name);
};

}  // namespace hv::engine
