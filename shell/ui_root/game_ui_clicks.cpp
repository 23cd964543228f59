/*
 * Ties the clicks sent to the game to the frames that answer them, by one rising number shared
 * with the keys. number() stamps outgoing clicks and remembers the view they were made on. learn()
 * settles those the newest frame has had, and waits() holds presses back while the drawn screens
 * are behind.
 */
#include "shell/ui_root/game_ui_clicks.h"

#include <variant>

namespace hv::shell {

namespace {

// A bound on the clicks waiting for their answer (a game that answers none).
constexpr std::size_t kUnansweredKept = 64;

}  // namespace

bool same_screens_open(const engine::GameUiView* a, const engine::GameUiView* b) {
  // A null view matches nothing, not even another null.
  return a && b && (a == b || a->ui.open == b->ui.open);
}

void GameUiClicks::number(std::vector<engine::AppMessage>& messages) {
  for (engine::AppMessage& m : messages) {
    if (auto* buttons = std::get_if<engine::app::ButtonClicks>(&m)) buttons->sequence = clicks_sent_ = ++sent_;
    if (auto* clicks = std::get_if<engine::app::UiClicks>(&m)) {
      clicks->sequence = clicks_sent_ = ++sent_;
      Sent sent{sent_, {}, drawn_};
      for (const engine::UiEvent& e : clicks->clicks) sent.buttons.emplace_back(e.screen, e.id);
      unanswered_.push_back(std::move(sent));
      if (unanswered_.size() > kUnansweredKept) unanswered_.pop_front();
    }
  }
}

void GameUiClicks::drawn(std::shared_ptr<const engine::GameUiView> view, uint64_t sequence) {
  drawn_ = std::move(view);
  drawn_sequence_ = sequence;
}

void GameUiClicks::learn(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) {
  while (!unanswered_.empty() && unanswered_.front().sequence <= sequence) {
    const Sent& sent = unanswered_.front();
    // One frame may answer several batches, and each is compared with that newest view: a batch
    // that changed nothing still learns false if a later one opened a screen.
    const bool kept = same_screens_open(sent.on.get(), newest.get());
    for (const auto& [screen, id] : sent.buttons) counted_.learn(screen, id, kept);
    unanswered_.pop_front();
  }
}

bool GameUiClicks::waits(uint64_t last, const std::shared_ptr<const engine::GameUiView>& newest,
                         uint64_t sequence) const {
  if (drawn_sequence_ >= last) return false;
  // With last 7 and 5 drawn, a newest frame at 6 waits; one at 7 waits only if its open screens
  // differ from those drawn.
  return sequence < last || !same_screens_open(newest.get(), drawn_.get());
}

bool GameUiClicks::presses_wait(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) const {
  return waits(clicks_sent_, newest, sequence);
}

bool GameUiClicks::presses_on_screens_wait(const std::shared_ptr<const engine::GameUiView>& newest,
                                           uint64_t sequence) const {
  return waits(sent_, newest, sequence);
}

}  // namespace hv::shell
