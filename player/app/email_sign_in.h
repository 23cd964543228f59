#pragma once
// Email sign-in and sign-up, and the short texts that the account form
// shows for a failed sign-in of any kind.

#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "project/session/account_records.h"

namespace hv::player {

// POST /v1/auth/login with the form's texts exactly as typed.
Result<project::AuthResponse> email_login(std::string_view email, std::string_view password);

struct SignUpForm {
  std::string birthdate;
  std::string display_name;
  std::string email;
  std::string handle;
  std::string password;
};

// POST /v1/auth/signup, then signs in with the same email and password;
// the sign-in's result is the result.
Result<project::AuthResponse> email_sign_up(const SignUpForm& form);

// What one email sign-in or sign-up hands back from its thread: the
// platform's session, or the text of the failure.
struct EmailOutcome {
  bool sign_up = false;  // the account was made first
  Result<project::AuthResponse> reply;
};

// "Could not reach Halvern Rire: <why>" for a request that got no answer;
// "You must be 13 or older." or "Wrong email or password." when the text
// says so; else the text unchanged.
std::string classify_auth_error(std::string_view text);

}  // namespace hv::player
