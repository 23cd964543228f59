#pragma once
// The birthday row of the account form: Month, Day and Year lists side by
// side writing the chosen texts; the account rules judge them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/app/launcher_state.h"

namespace hv::player {

// The Year list's options: `this_year` down to `this_year` − 100.
std::vector<std::string> birth_year_options(int this_year);

// One standard drop-down `width` wide; `value` is replaced when an option
// other than it is picked; `caption` is shown while it is empty.
void dropdown_list(bool dark, std::string_view id_text, std::string& value, std::string_view caption,
                   std::span<const std::string> options, float width);

// Three lists of (width − 16) / 3, 8 apart, faded and inert while busy.
void birthday_picker(bool dark, AccountFlow& flow, bool busy, float width);

}  // namespace hv::player
