#pragma once
// The account form's text input: a 40-point box with its own rounded
// frame, a border for focus and errors, a hint, the eye that reveals a
// password and the "@" before the handle.

#include <string>
#include <string_view>

namespace hv::player {

struct AccountField {
  std::string_view id_text;  // "auth-email", "auth-password", "auth-handle", …
  std::string_view hint;
  bool password = false;
  bool shown = false;  // a password shown in clear
  bool error = false;
  bool busy = false;  // the editor takes no input
  float width = 0;
};

// Edits `text` in place; true when the eye was clicked in this frame.
bool account_text_field(bool dark, std::string& text, const AccountField& field);

}  // namespace hv::player
