/*
 * Turns SDL game-controller events into PadMessages for one active pad at a time. init_gamepads
 * starts the SDL subsystem; each poll then pumps SDL, drains its controller events and translates
 * those of the active pad. The first poll chooses a pad that is already connected, and when the
 * active pad goes away another connected one takes its place. The Gamepads object owns both the
 * open controller and the subsystem start. If the start fails, every poll returns an empty list
 * and the game goes on without pads.
 */
#include "engine/input/gamepads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/os/output.h"

namespace hv::engine {

namespace {

// The pad button code of each SDL game-controller button; none for Guide,
// Misc, the paddles and the touchpad.
std::optional<uint8_t> pad_button_code(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return 0;
    case SDL_CONTROLLER_BUTTON_B: return 1;
    case SDL_CONTROLLER_BUTTON_X: return 2;
    case SDL_CONTROLLER_BUTTON_Y: return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 5;
    case SDL_CONTROLLER_BUTTON_START: return 8;
    case SDL_CONTROLLER_BUTTON_BACK: return 9;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 10;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 11;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 12;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 13;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 14;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 15;
    default: return std::nullopt;
  }
}

// Sticks -1..1 with up positive, triggers 0..1. SDL reports the triggers
// only as axes, so the input state makes buttons 6 and 7 from them.
std::optional<PadMessage> pad_axis(uint8_t axis, int16_t raw) {
  // The raw range is not symmetric: -32768 / 32767 lies just below -1, and the clamp brings it
  // back to -1.
  const float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return PadMessage{PadMessage::Axis, 0, false, v};
    // SDL's vertical axes grow downward, so the sign is turned: a stick pulled fully down reads
    // 32767 and becomes -1.
    case SDL_CONTROLLER_AXIS_LEFTY: return PadMessage{PadMessage::Axis, 1, false, -v};
    case SDL_CONTROLLER_AXIS_RIGHTX: return PadMessage{PadMessage::Axis, 2, false, v};
    case SDL_CONTROLLER_AXIS_RIGHTY: return PadMessage{PadMessage::Axis, 3, false, -v};
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return PadMessage{PadMessage::Axis, 4, false, std::max(v, 0.0f)};
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return PadMessage{PadMessage::Axis, 5, false, std::max(v, 0.0f)};
    default: return std::nullopt;
  }
}

PadMessage pad_connection(bool connected) {
  // The second field, which holds the code of a button or axis in other messages, carries 1 or 0
  // for the connection here.
  return {PadMessage::Connection, static_cast<uint8_t>(connected), false, 0};
}

// The first connected game controller in SDL's order, other than `except`.
std::optional<int32_t> first_connected_pad(std::optional<int32_t> except) {
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    // The loop counter is a device index, which can shift when devices come and go. The instance
    // id stays with one connection, so that is what gets remembered and compared.
    const int32_t id = SDL_JoystickGetDeviceInstanceID(i);
    if (id >= 0 && id != except) return id;
  }
  return std::nullopt;
}

}  // namespace

// The source loses its handle and its context flag, so its destructor neither closes the
// controller nor stops the subsystem that the new object now owns.
Gamepads::Gamepads(Gamepads&& other) noexcept
    : active_pad(other.active_pad),
      context(std::exchange(other.context, false)),
      first_poll_done(other.first_poll_done),
      controller_(std::exchange(other.controller_, nullptr)) {}

Gamepads::~Gamepads() {
  // The controller is closed before the subsystem it belongs to is stopped.
  if (controller_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
  controller_ = nullptr;
  if (context) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  context = false;
}

// Closes the pad in use, if there is one, then opens the given one; an empty `pad` leaves none
// active. SDL sends button and axis events only for an opened controller, so setting the id alone
// would bring no input.
void Gamepads::activate(std::optional<int32_t> pad) {
  if (controller_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
  controller_ = nullptr;
  active_pad = pad;
  if (!pad) return;
  // Opening takes a device index, so the index that now has this instance id is searched for. If
  // none matches or opening fails, `controller_` stays null while `active_pad` keeps the id.
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == *pad) controller_ = SDL_GameControllerOpen(i);
}

Gamepads init_gamepads() {
  Gamepads pads;
  // Connection changes must reach the game while the window is in the
  // background; the poll drops the rest then.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // On failure `context` stays false, which makes each poll return at once and the destructor
  // leave SDL alone.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    err_line(std::string("Gamepads unavailable, using keyboard and mouse: ") + SDL_GetError());
    return pads;
  }
  pads.context = true;
  return pads;
}

std::vector<PadMessage> poll_gamepads(Gamepads& pads, bool focused) {
  std::vector<PadMessage> queued;
  if (!pads.context) return queued;
  SDL_PumpEvents();
  // Pads plugged in before the start are picked up here. An added event for the same pad that is
  // read below then does nothing, because a pad is already active, so the connection is reported
  // once.
  if (!pads.first_poll_done) {
    pads.first_poll_done = true;
    if (std::optional<int32_t> first = first_connected_pad(std::nullopt)) {
      pads.activate(first);
      queued.push_back(pad_connection(true));
    }
  }
  SDL_Event events[64];
  int n;
  // Only the controller range of events is taken, so window, key and mouse events stay queued for
  // their own readers. Batches of 64 are read until none is left; a negative count, SDL's error
  // result, ends the loop too.
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE)) > 0) {
    for (int i = 0; i < n; ++i) {
      const SDL_Event& e = events[i];
      switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
          if (!pads.active_pad) {
            // In an added event `which` is a device index, so it is turned into an instance id
            // first. In removed, button and axis events it already is the instance id.
            pads.activate(SDL_JoystickGetDeviceInstanceID(e.cdevice.which));
            queued.push_back(pad_connection(true));
          }
          break;
        case SDL_CONTROLLERDEVICEREMOVED:
          if (pads.active_pad == e.cdevice.which) {
            // The removed pad is left out by id in case SDL still lists it. If another pad takes
            // over, the message says connected; a disconnect is reported only when none remains.
            const std::optional<int32_t> next = first_connected_pad(e.cdevice.which);
            pads.activate(next);
            queued.push_back(pad_connection(next.has_value()));
          }
          break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
          // With no active pad the comparison is unequal for every id, so the event is dropped.
          if (pads.active_pad != e.cbutton.which) break;
          if (std::optional<uint8_t> code = pad_button_code(e.cbutton.button))
            queued.push_back({PadMessage::Button, *code, e.type == SDL_CONTROLLERBUTTONDOWN, 0});
          break;
        case SDL_CONTROLLERAXISMOTION:
          if (pads.active_pad != e.caxis.which) break;
          if (std::optional<PadMessage> m = pad_axis(e.caxis.axis, e.caxis.value)) queued.push_back(*m);
          break;
        default: break;
      }
    }
  }
  // The joystick layer's own copies of these events are never read.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
  // The filter runs after the queue is drained: buttons and axes moved in the background are taken
  // from SDL and dropped, and do not arrive late when focus returns.
  if (!focused)
    std::erase_if(queued, [](const PadMessage& m) { return m.sub != PadMessage::Connection; });
  return queued;
}

}  // namespace hv::engine
