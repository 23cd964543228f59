#pragma once
// The game UI's clicks on their way to the game and back, and the key
// presses the game hears, which may open a screen too. They go out
// numbered; a frame says the last one the game had before the tick whose
// screens it shows. Until the screens drawn answer every click sent, a
// press waits: the toolkit points at what was drawn, which may be a screen
// the click closed; until they answer every key, a press on a screen does.
// And a button whose click left the open screens as they were counts quick
// clicks from then on.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sim/app_message.h"
#include "engine/sim/game_ui_view.h"
#include "shell/ui_root/game_ui.h"

namespace hv::shell {

class GameUiClicks {
 public:
  // Numbers the clicks about to go out (`ButtonClicks`, `UiClicks`), made on
  // the screens drawn last.
  void number(std::vector<engine::AppMessage>& messages);
  // The number of a key press about to go to the game.
  uint64_t number_key() { return ++sent_; }
  // A pass drew `view`, of a frame that had the clicks up to `sequence`.
  void drawn(std::shared_ptr<const engine::GameUiView> view, uint64_t sequence);
  // What the newest frame answers: the buttons whose clicks it had learn
  // whether those left the open screens as they were.
  void learn(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence);
  // Whether the next pass's presses wait, given the newest frame: while the
  // game has not had every click, and while the screens it opened or
  // closed are yet to be drawn; not when the screens drawn answer every
  // click, nor when the answer left the same screens open.
  bool presses_wait(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) const;
  // The same for the presses on the screens drawn, after the keys too.
  bool presses_on_screens_wait(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) const;
  const CountedButtons& counted() const { return counted_; }

 private:
  struct Sent {
    uint64_t sequence = 0;
    std::vector<std::pair<std::string, std::string>> buttons;  // screen, id
    std::shared_ptr<const engine::GameUiView> on;              // the screens clicked
  };
  // Until the screens drawn answer everything up to `last`.
  bool waits(uint64_t last, const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) const;
  uint64_t sent_ = 0, clicks_sent_ = 0, drawn_sequence_ = 0;
  std::shared_ptr<const engine::GameUiView> drawn_;
  std::deque<Sent> unanswered_;
  CountedButtons counted_;
};

// Whether two views show the same screens open, in the same order.
bool same_screens_open(const engine::GameUiView* a, const engine::GameUiView* b);

}  // namespace hv::shell
