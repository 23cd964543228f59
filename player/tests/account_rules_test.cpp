// The account form's rules as tables: birthdays under the 13-year rule,
// the strength of passwords, the three button rules, and handles kept in
// lower case.

#include <gtest/gtest.h>

#include "platform/text/lower_case.h"
#include "player/pages/me/account_rules.h"

namespace hv::player {
namespace {

AccountFlow birthday(std::string month, std::string day, std::string year) {
  AccountFlow flow;
  flow.birth_month = std::move(month);
  flow.birth_day = std::move(day);
  flow.birth_year = std::move(year);
  return flow;
}

const CivilDate kToday{2026, 6, 15};

TEST(AccountRules, MonthsByNameOrNumber) {
  struct Case {
    const char* month;
    bool valid;
  } cases[] = {
      {"February", true}, {"february", true}, {"FEBRUARY", true}, {" February ", true}, {"2", true},
      {"02", true},       {"+2", true},       {"Feb", false},     {"2.0", false},       {"-2", false},
      {"0", false},       {"13", false},      {"", false},        {"+", false},         {"4294967298", false},
  };
  for (const Case& c : cases) {
    const auto date = parse_birthdate(birthday(c.month, "3", "2000"), kToday);
    EXPECT_EQ(date.has_value(), c.valid) << c.month;
    if (c.valid) {
      EXPECT_EQ(*date, "2000-02-03") << c.month;
    } else {
      EXPECT_EQ(date.error(), BirthdateError::Invalid) << c.month;
    }
  }
}

TEST(AccountRules, DaysAgainstTheMonthsLength) {
  struct Case {
    const char* month;
    const char* day;
    const char* year;
    bool valid;
  } cases[] = {
      {"February", "29", "2000", true},  {"February", "29", "2024", true}, {"February", "29", "1900", false},
      {"February", "29", "2023", false}, {"February", "28", "1900", true}, {"April", "31", "2000", false},
      {"April", "30", "2000", true},     {"December", "31", "2000", true}, {"January", "0", "2000", false},
      {"January", "+7", "2000", true},   {"January", "7x", "2000", false}, {"January", "", "2000", false},
      {"January", "7", "", false},       {"January", "7", "-", false},     {"January", "7", "20.0", false},
      {"January", "7", "+-2000", false}, {"January", "7", "-+2000", false}, {"January", "++7", "2000", false},
      {"January", "7", "99999999999", false},
  };
  // A date, whatever the age it gives (2024 is under 13 today).
  for (const Case& c : cases) {
    const auto date = parse_birthdate(birthday(c.month, c.day, c.year), kToday);
    EXPECT_EQ(date.has_value() || date.error() == BirthdateError::Underage, c.valid)
        << c.month << " " << c.day << " " << c.year;
  }
}

TEST(AccountRules, TheAgeRule) {
  struct Case {
    CivilDate born;
    std::optional<BirthdateError> error;
  } cases[] = {
      {{2013, 6, 15}, std::nullopt},                 // 13 today
      {{2013, 6, 16}, BirthdateError::Underage},     // 13 tomorrow
      {{2013, 7, 1}, BirthdateError::Underage},      // a later month
      {{2013, 5, 31}, std::nullopt},                 // an earlier month
      {{2030, 1, 1}, BirthdateError::Underage},      // a future year
      {{1926, 6, 15}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto date = parse_birthdate(
        birthday(std::to_string(c.born.month), std::to_string(c.born.day), std::to_string(c.born.year)), kToday);
    SCOPED_TRACE(std::to_string(c.born.year) + "-" + std::to_string(c.born.month) + "-" + std::to_string(c.born.day));
    if (c.error) {
      ASSERT_FALSE(date);
      EXPECT_EQ(date.error(), *c.error);
    } else {
      EXPECT_TRUE(date);
    }
  }
  // An invalid day wins over an age that would pass.
  EXPECT_EQ(parse_birthdate(birthday("April", "31", "1990"), kToday).error(), BirthdateError::Invalid);
  // On 29 February: born on 1 March 13 years ago is still 12.
  EXPECT_EQ(parse_birthdate(birthday("March", "1", "2011"), {2024, 2, 29}).error(), BirthdateError::Underage);
}

TEST(AccountRules, DateTexts) {
  struct Case {
    const char* month;
    const char* day;
    const char* year;
    const char* text;
  } cases[] = {
      {"March", "7", "2008", "2008-03-07"}, {"12", "31", "999", "0999-12-31"}, {"1", "1", "+5", "0005-01-01"},
      {"1", "1", "-44", "-0044-01-01"},     {"October", "09", "1987", "1987-10-09"},
  };
  for (const Case& c : cases) {
    const auto date = parse_birthdate(birthday(c.month, c.day, c.year), kToday);
    ASSERT_TRUE(date) << c.text;
    EXPECT_EQ(*date, c.text);
  }
}

TEST(AccountRules, PasswordStrengthCountsBytes) {
  struct Case {
    const char* password;
    int strength;
  } cases[] = {
      {"", 0},
      {"abcdefgh", 2},
      {"abcdefg1", 3},
      {"abcdef1!", 4},
      {"1234", 1},
      {"!!", 1},
      {"ab\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3},  // eight characters, four of two bytes
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2},    // eight bytes of four letters outside ASCII
      {"a b", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(password_strength(c.password), c.strength) << c.password;
}

TEST(AccountRules, TheButtonRules) {
  AccountFlow flow = birthday("March", "7", "2000");
  flow.email = "  ";
  flow.password = "x";
  EXPECT_FALSE(sign_in_ready(flow));
  flow.email = " ada@example.com";
  EXPECT_TRUE(sign_in_ready(flow));
  flow.password.clear();
  EXPECT_FALSE(sign_in_ready(flow));

  // Create: each missing piece alone keeps the button off.
  AccountFlow ready = birthday("March", "7", "2000");
  ready.email = "ada@example.com";
  ready.password = "abcdefg1";
  ready.handle = "ada";
  EXPECT_TRUE(create_account_ready(ready, kToday));
  struct Case {
    const char* what;
    std::function<void(AccountFlow&)> change;
  } cases[] = {
      {"no email", [](AccountFlow& f) { f.email = " "; }},
      {"seven bytes", [](AccountFlow& f) { f.password = "abcdef1"; }},
      {"no digit", [](AccountFlow& f) { f.password = "abcdefgh!"; }},
      {"no letter", [](AccountFlow& f) { f.password = "12345678!"; }},
      {"no handle", [](AccountFlow& f) { f.handle = "  "; }},
      {"underage", [](AccountFlow& f) { f.birth_year = "2020"; }},
      {"no day", [](AccountFlow& f) { f.birth_day.clear(); }},
  };
  for (const Case& c : cases) {
    AccountFlow f = ready;
    c.change(f);
    EXPECT_FALSE(create_account_ready(f, kToday)) << c.what;
  }
  // The display name is not needed, nor a character of the fourth kind.
  EXPECT_TRUE(ready.display_name.empty());

  AccountFlow finish = birthday("March", "7", "2000");
  EXPECT_FALSE(finish_account_ready(finish, kToday));
  finish.handle = "ada";
  EXPECT_TRUE(finish_account_ready(finish, kToday));
  finish.birth_month = "Smarch";
  EXPECT_FALSE(finish_account_ready(finish, kToday));
}

TEST(AccountRules, HandlesInLowerCase) {
  EXPECT_EQ(to_lowercase_text(" Ada_\xC3\x89LAN9 "), " ada_\xC3\xA9lan9 ");
  EXPECT_EQ(to_lowercase_text("\xCE\xA3\xCE\xA3"), "\xCF\x83\xCF\x83");  // no final-sigma rule
}

}  // namespace
}  // namespace hv::player
