#pragma once
// One gamepad at a time, through SDL's game controllers on the main thread:
// the active pad's buttons and axes become pad messages for the simulation,
// and the pads coming and going keep one active while any is connected.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/input/pad_message.h"

namespace hv::engine {

class Gamepads {
 public:
  Gamepads() = default;
  Gamepads(Gamepads&& other) noexcept;
  Gamepads& operator=(Gamepads&&) = delete;
  ~Gamepads();

  // The SDL joystick instance id of the one pad whose events pass.
  std::optional<int32_t> active_pad;
  bool context = false;  // SDL's game controllers started
  bool first_poll_done = false;

 private:
  friend Gamepads init_gamepads();
  friend std::vector<PadMessage> poll_gamepads(Gamepads& pads, bool focused);
  void activate(std::optional<int32_t> pad);

  void* controller_ = nullptr;  // the active pad, opened
};

// Starts SDL's game controllers (its built-in mappings and those of
// SDL_GAMECONTROLLERCONFIG). When they cannot start, says "Gamepads
// unavailable, using keyboard and mouse: " and SDL's text on standard
// error, and the poll does nothing for the whole run.
Gamepads init_gamepads();

// Every pass of the event loop, before it waits: takes SDL's pending
// game-controller events and gives the messages for the simulation, in
// order. Without focus only the connection messages come through.
std::vector<PadMessage> poll_gamepads(Gamepads& pads, bool focused);

}  // namespace hv::engine
