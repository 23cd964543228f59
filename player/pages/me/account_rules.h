#pragma once
// What the account form checks before anything is sent: the birthday as a
// date under the 13-year rule, the password's strength, and when the
// form's three buttons may be pressed. Pure functions of the form's texts
// and a date.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "player/app/launcher_state.h"
#include "player/app/today_date.h"

namespace hv::player {

enum class BirthdateError : std::uint8_t { Invalid, Underage };

// The picker's three texts as "YYYY-MM-DD" (the year padded to four
// digits), or why not: Invalid when they make no date, Underage for a
// date of someone younger than 13 on `today`.
std::expected<std::string, BirthdateError> parse_birthdate(const AccountFlow& flow, CivilDate today);
std::expected<std::string, BirthdateError> parse_birthdate(const AccountFlow& flow);

// 0 to 4: one point each for 8 bytes or more, an ASCII letter, an ASCII
// digit, any other character.
int password_strength(std::string_view password);

// "Sign in": an email (after trimming) and a password.
bool sign_in_ready(const AccountFlow& flow);
// "Create account" of the create step: an email, a password of 8 bytes or
// more with an ASCII letter and digit, a handle and a usable birthday.
bool create_account_ready(const AccountFlow& flow, CivilDate today);
// "Create account" of the finish step: a handle and a usable birthday.
bool finish_account_ready(const AccountFlow& flow, CivilDate today);

}  // namespace hv::player
