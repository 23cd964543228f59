/*
 * Turns the account form's typed texts into yes-or-no answers for its buttons and into a date
 * string for the birthday. The small readers trim and convert one text each and give nullopt for
 * what they can't use. parse_birthdate combines three of them, and the create and finish checks
 * call it, so a button's state and the date agree on what counts as usable. Nothing here keeps
 * state or changes the flow, so the functions can be called in any order and on every frame.
 */
#include "player/pages/me/account_rules.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/text/decimal.h"
#include "platform/text/white_space.h"

namespace hv::player {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};

// Folds A to Z only, so the comparison doesn't depend on the locale. Bytes outside that range must
// match exactly.
bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Digits only, after an optional "+", fitting 32 bits.
std::optional<std::uint32_t> read_unsigned(std::string_view text) {
  const auto value = parse_unsigned_decimal(text);
  // The parsed value can be wider than 32 bits, so it is checked before the cast, which would
  // otherwise wrap: 4294967297 would become 1.
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// An optional sign, then what the unsigned reader takes, fitting 32 bits.
std::optional<std::int32_t> read_signed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign is no number.
  if (!text.empty() && text.front() == '+') return std::nullopt;
  const auto value = parse_unsigned_decimal(text);
  if (!value) return std::nullopt;
  // Capping at INT64_MAX keeps the conversion to signed and the negation from overflowing. A
  // capped value is still far outside 32 bits, so the range check below rejects it.
  const std::int64_t v = negative ? -static_cast<std::int64_t>(std::min<std::uint64_t>(*value, INT64_MAX))
                                  : static_cast<std::int64_t>(std::min<std::uint64_t>(*value, INT64_MAX));
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Takes a full month name in any letter case or a number from 1 to 12: "march" and "3" both give
// 3, while "Mar" and "13" give nullopt.
std::optional<std::uint32_t> read_month(std::string_view text) {
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (same_letters(text, kMonths[i])) return static_cast<std::uint32_t>(i + 1);
  const auto number = read_unsigned(text);
  if (!number || *number < 1 || *number > 12) return std::nullopt;
  return number;
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool leap_year(std::int64_t year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

std::uint32_t month_length(std::uint32_t month, std::int32_t year) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return leap_year(year) ? 29 : 28;
    default: return 31;
  }
}

bool has_ascii_letter(std::string_view text) {
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

bool has_ascii_digit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool filled(std::string_view text) { return !trim_white_space(text).empty(); }

}  // namespace

std::expected<std::string, BirthdateError> parse_birthdate(const AccountFlow& flow, CivilDate today) {
  const auto month = read_month(trim_white_space(flow.birth_month));
  const auto day = read_unsigned(trim_white_space(flow.birth_day));
  const auto year = read_signed(trim_white_space(flow.birth_year));
  if (!month || !day || !year) return std::unexpected(BirthdateError::Invalid);
  // Runs after the null check because the month's length needs a valid month and year. 29 February
  // passes for 2012 and is Invalid for 2011.
  if (*day < 1 || *day > month_length(*month, *year)) return std::unexpected(BirthdateError::Invalid);
  std::int64_t age = std::int64_t{today.year} - *year;
  // The year difference counts a birthday that may still lie ahead. For a birth on 2011-05-11 and
  // today 2024-05-10 it gives 13, and this takes it to 12, which is Underage. A future date also
  // ends up Underage, as its age is negative.
  const bool before_birthday = today.month == *month ? today.day < *day : today.month < *month;
  if (before_birthday) --age;
  if (age < 13) return std::unexpected(BirthdateError::Underage);
  char text[32];
  // Widened to 64 bits so that negating the smallest 32-bit year can't overflow.
  const std::int64_t y = *year;
  std::snprintf(text, sizeof text, "%s%04lld-%02u-%02u", y < 0 ? "-" : "", static_cast<long long>(y < 0 ? -y : y),
                static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  return std::string(text);
}

std::expected<std::string, BirthdateError> parse_birthdate(const AccountFlow& flow) {
  return parse_birthdate(flow, today_date());
}

int password_strength(std::string_view password) {
  int points = password.size() >= 8 ? 1 : 0;
  if (has_ascii_letter(password)) ++points;
  if (has_ascii_digit(password)) ++points;
  // One point at most, whatever the number of such characters. Spaces and the bytes of non-ASCII
  // text count here too.
  for (char c : password) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      ++points;
      break;
    }
  }
  return points;
}

// The password is not trimmed, since spaces may be part of it.
bool sign_in_ready(const AccountFlow& flow) { return filled(flow.email) && !flow.password.empty(); }

bool create_account_ready(const AccountFlow& flow, CivilDate today) {
  return filled(flow.email) && !flow.password.empty() && parse_birthdate(flow, today).has_value() &&
         filled(flow.handle) && flow.password.size() >= 8 && has_ascii_letter(flow.password) &&
         has_ascii_digit(flow.password);
}

bool finish_account_ready(const AccountFlow& flow, CivilDate today) {
  return parse_birthdate(flow, today).has_value() && filled(flow.handle);
}

}  // namespace hv::player
