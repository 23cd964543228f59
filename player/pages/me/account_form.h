#pragma once
// The account form inside the sign-in card: sign in, create an account,
// continue with Google, or finish an account a Google sign-in left
// without a handle and birthday. It edits the form's fields and queues
// account requests; the account flow carries them out after the frame.

#include <string_view>
#include <vector>

#include "player/app/launcher_state.h"

namespace hv::player {

inline constexpr std::string_view kWrongPassword = "Wrong email or password.";
inline constexpr std::string_view kUnderage = "You must be 13 or older.";

struct AccountFormFrame {
  bool busy = false;    // a Google task runs
  bool header = false;  // the form draws its own title block
  float width = 0;      // of every field, caption row and full-width button
};

void account_form(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, const AccountFormFrame& frame);

// The caption above a field, with a link text at its right end.
void field_caption_row(bool dark, std::string_view caption, std::string_view link, float width);

// The alert glyph and the message in the error colour.
void form_error_line(bool dark, std::string_view message);
// Whether the form shows an error line for the flow's error text: every
// text does somewhere, except "You must be 13 or older." in the sign-in step.
bool form_shows_error_line(const AccountFlow& flow);

}  // namespace hv::player
