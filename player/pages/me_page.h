#pragma once
// The Me tab: the account card (who is signed in, or a way to sign in),
// the Prisms card while nobody is, and beside them the settings card.

#include <vector>

#include "player/app/launcher_state.h"
#include "player/pages/settings_card.h"

namespace hv::player {

// Two columns: `left_width` (340 or 280) with the account and Prisms
// cards, 20 apart from the settings card's column, which keeps at least 240.
void me_tab_page(float left_width, bool dark, const project::SessionSlot& session,
                 std::vector<AccountRequest>& requests, const SettingsInputs& settings);

// The account card: ShowSignIn from "Sign in", one SignOut a click of
// "Sign out".
void sign_in_panel(bool dark, const project::SessionSlot& session, std::vector<AccountRequest>& requests);

// "Prisms need an account"; nothing while signed in.
void prisms_card(bool dark, const project::SessionSlot& session);

// 72 × 72 at the cursor: the round placeholder with the person glyph.
void avatar_placeholder(bool dark);

}  // namespace hv::player
