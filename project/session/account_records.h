#pragma once
// The account records of the platform's sign-in replies, read strictly:
// unknown members are skipped, a missing required member, a repeated one or
// a value of the wrong type (null included) fails the record. Each record
// may also come as an array of its members in table order.

#include <string>
#include <string_view>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::project {

struct Avatar {
  std::string preset = "a";
  std::string body = "#8A8F98";
  std::string accent = "#C4C6CA";
  bool operator==(const Avatar&) const = default;
};

struct User {
  std::string id;
  std::string handle;
  std::string display_name;
  std::string email;
  std::string age_band;
  bool verified_developer = false;
  std::string bio;
  std::string friend_code;
  std::string created_at;
  bool email_verified = false;
  // An account whose reply leaves this out is one with a password.
  bool has_password = true;
  Avatar avatar;
  bool operator==(const User&) const = default;
};

struct AuthResponse {
  std::string access_token;
  std::string refresh_token;
  User user;
};

json::Form<Avatar> json_form(json::Tag<Avatar>);
json::Form<User> json_form(json::Tag<User>);
json::Form<AuthResponse> json_form(json::Tag<AuthResponse>);

// The whole reply text as one record; white space may surround it, anything
// else after it is "trailing characters". The error is the reader's.
Result<AuthResponse> parse_auth_response(std::string_view text);
Result<User> parse_user(std::string_view text);

}  // namespace hv::project
