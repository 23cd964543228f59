#pragma once
// What the window's start-up makes before there is a window, since none of
// it needs one: the Vulkan drivers loaded, the UI's context with its theme
// and fonts, and the renderers' shader translations. The entry starts it
// just before the window layer's video, so it runs beside that too; a run
// that goes on without a window lets it go unused.

#include <future>
#include <optional>
#include <utility>

#include "render/gpu/driver_warmup.h"
#include "shell/app/imgui_pass.h"

namespace hv::shell {

// The shader translations started with it, let go when it goes.
class TranslationsAhead {
 public:
  TranslationsAhead() = default;
  TranslationsAhead(TranslationsAhead&& other) noexcept : started_(std::exchange(other.started_, false)) {}
  TranslationsAhead& operator=(TranslationsAhead&& other) noexcept;
  ~TranslationsAhead();
  void start();

 private:
  bool started_ = false;
};

struct StartAhead {
  TranslationsAhead translations;  // let go last
  std::optional<render::DriverWarmup> drivers;  // held until the real instance exists
  std::future<UiContextStart> ui;               // on a thread of its own, the longest of them
};

// Starts all of it at once; the translations go to the worker pool.
StartAhead start_ahead();

}  // namespace hv::shell
