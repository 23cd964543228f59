#pragma once
// The launcher's looks laid over the toolkit's every frame: the dark or
// light palette, and the dark flag the pages read back.

namespace hv::player {

// Replaces the toolkit's visuals with the launcher's dark or light
// palette; what the palette does not set keeps the toolkit's default.
void apply_launcher_palette(bool dark);

// The dark flag stored this frame; true when none is.
void store_dark_flag(bool dark);
bool is_dark_theme();

}  // namespace hv::player
