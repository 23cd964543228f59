// Apart from the unity build: the window system's headers that SDL_syswm.h
// brings define macros (None, Bool, Status) that other files' names meet.

#include <SDL2/SDL.h>

#include "ui/input/sdl_input.h"
#include "ui/input/x11_clipboard.h"

#include <SDL2/SDL_syswm.h>

namespace hv::ui {

std::string clipboard_text(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    if (std::optional<std::string> text = x11_clipboard_text(static_cast<std::uint32_t>(info.info.x11.window)))
      return std::move(*text);
  char* text = SDL_GetClipboardText();
  std::string got = text ? text : "";
  SDL_free(text);
  return got;
}

}  // namespace hv::ui
