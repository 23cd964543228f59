#include "project/session/account_records.h"

#include "json/read/read.h"

namespace hv::project {
namespace {
constexpr json::RecordOptions kAccountRecord{.ignore_unknown = true};
}  // namespace

json::Form<Avatar> json_form(json::Tag<Avatar>) {
  static const auto form = json::record<Avatar>("Avatar",
                                                {
                                                    {"preset", &Avatar::preset, json::required},
                                                    {"body", &Avatar::body, json::required},
                                                    {"accent", &Avatar::accent, json::required},
                                                },
                                                kAccountRecord);
  return form;
}

json::Form<User> json_form(json::Tag<User>) {
  static const auto form = json::record<User>("User",
                                              {
                                                  {"id", &User::id, json::required},
                                                  {"handle", &User::handle, json::required},
                                                  {"display_name", &User::display_name, json::required},
                                                  {"email", &User::email, json::required},
                                                  {"age_band", &User::age_band, json::required},
                                                  {"verified_developer", &User::verified_developer, json::required},
                                                  {"bio", &User::bio},
                                                  {"friend_code", &User::friend_code, json::required},
                                                  {"created_at", &User::created_at, json::required},
                                                  {"email_verified", &User::email_verified},
                                                  {"has_password", &User::has_password},
                                                  {"avatar", &User::avatar},
                                              },
                                              kAccountRecord);
  return form;
}

json::Form<AuthResponse> json_form(json::Tag<AuthResponse>) {
  static const auto form =
      json::record<AuthResponse>("AuthResponse",
                                 {
                                     {"access_token", &AuthResponse::access_token, json::required},
                                     {"refresh_token", &AuthResponse::refresh_token, json::required},
                                     {"user", &AuthResponse::user, json::required},
                                 },
                                 kAccountRecord);
  return form;
}

Result<AuthResponse> parse_auth_response(std::string_view text) { return json::read_text<AuthResponse>(text); }

Result<User> parse_user(std::string_view text) { return json::read_text<User>(text); }

}  // namespace hv::project
