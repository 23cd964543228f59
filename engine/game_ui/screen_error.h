#pragma once
// The error of the game's screens: reading a screen file, and looking up
// screens, buttons and value keys in the UI state.

#include <string>
#include <variant>
#include <vector>

namespace hv::engine {

struct ScreenError {
  // The file did not read ("<file>: <message>").
  struct Parse {
    std::string file, message;
  };
  // It read but broke a rule ("<file>: <message>").
  struct Invalid {
    std::string file, message;
  };
  // An image widget's picture did not load ("<file>: image "<src>": <message>").
  struct Image {
    std::string file, src, message;
  };
  // "no screen "<name>"; screens: a, b" (or "there are no screens").
  struct NoScreen {
    std::string name;
    std::vector<std::string> names;
  };
  // "screen "<screen>" has no button "<id>"".
  struct NoButton {
    std::string screen, id;
  };
  // "bad key "<key>": <reason>", the whole key.
  struct BadKey {
    std::string key, reason;
  };

  std::variant<Parse, Invalid, Image, NoScreen, NoButton, BadKey> error;

  std::string text() const;
};

}  // namespace hv::engine
