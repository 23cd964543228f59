/*
 * Fills the state in order of need: the services are stored first because load_prefs takes the
 * launcher's path from them, and the top bar comes last, from the preferences and session.
 */
#include "player/app/launcher_creation.h"

#include "player/app/session_start.h"

namespace hv::player {

LauncherApp create_launcher_state(std::optional<bool> dark_override, StartState start_state,
                                  LauncherServices services) {
  LauncherApp app;
  app.services = std::move(services);
  app.prefs = load_prefs(app.services.engine.launcher_program);
  app.show_engine_tab = app.prefs.show_engine_tab;
  // Without an override, any theme text but "light" gives dark.
  app.dark = dark_override.value_or(app.prefs.theme != "light");
  app.start_state = start_state;
  app.session = start_launcher_session();
  app.top_bar.signed_in = app.session.has_value();
  app.top_bar.engine_tab = app.show_engine_tab;
  return app;
}

}  // namespace hv::player
