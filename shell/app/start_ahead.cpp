/*
 * Starts the driver, UI and shader work side by side; a flag that moves with TranslationsAhead
 * decides who lets the translations go.
 */
#include "shell/app/start_ahead.h"

#include "render/shader/translate_ahead.h"
#include "shell/app/window_start.h"

namespace hv::shell {

TranslationsAhead& TranslationsAhead::operator=(TranslationsAhead&& other) noexcept {
  if (this != &other) {
    if (started_) render::drop_translations();
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

TranslationsAhead::~TranslationsAhead() {
  if (started_) render::drop_translations();
}

void TranslationsAhead::start() {
  translate_renderer_shaders_ahead();
  started_ = true;
}

StartAhead start_ahead() {
  StartAhead ahead;
  ahead.drivers = render::DriverWarmup::start();
  // The async policy starts the thread now; the default one could defer the work until get.
  ahead.ui = std::async(std::launch::async, [] { return UiContextStart::make(); });
  ahead.translations.start();
  return ahead;
}

}  // namespace hv::shell
