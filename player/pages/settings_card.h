#pragma once
// The Settings card of the Me tab: the account state, the Engine tab and
// projects folder of this PC, the content filter and the theme while
// signed in (locked cards while not), and the version. It writes only the
// caller's copies; the caller applies and saves them after the frame.

#include <string_view>
#include <vector>

#include "player/app/launcher_state.h"

namespace hv::player {

struct SettingsInputs {
  const project::SessionSlot& session;
  LauncherPrefs& prefs;
  bool& dark_choice;
  bool& engine_tab_choice;
  std::vector<AccountRequest>& requests;
  bool& prefs_changed;
};

void settings_panel(bool dark, const SettingsInputs& in);

// An age band counts as adult when it holds "18" anywhere.
bool adult_band(std::string_view age_band);

// A band is selected when `content_max` starts with its value less the
// trailing "+".
bool band_selected(std::string_view content_max, std::string_view band_value);

// "Worlds above {content_max} are hidden in Discover and Store."
std::string content_filter_note(std::string_view content_max);

}  // namespace hv::player
