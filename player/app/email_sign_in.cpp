#include "player/app/email_sign_in.h"

#include "platform/text/ascii_case.h"
#include "project/session/platform_base.h"
#include "project/session/platform_request.h"

namespace hv::player {

Result<project::AuthResponse> email_login(std::string_view email, std::string_view password) {
  json::Value body = json::Value::object();
  body.set("email", email);
  body.set("password", password);
  auto reply = project::post_json(project::platform_base_url_from_env(), "/v1/auth/login", body);
  if (!reply) return fail(reply.error().message);
  if (reply->status >= 400) return fail(project::describe_api_error(reply->status, reply->body));
  auto read = project::parse_auth_response(reply->body);
  if (!read) return fail("login reply: " + read.error().message + "; body=" + reply->body);
  return std::move(*read);
}

Result<project::AuthResponse> email_sign_up(const SignUpForm& form) {
  json::Value body = json::Value::object();
  body.set("birthdate", form.birthdate);
  body.set("display_name", form.display_name);
  body.set("email", form.email);
  body.set("handle", form.handle);
  body.set("password", form.password);
  auto reply = project::post_json(project::platform_base_url_from_env(), "/v1/auth/signup", body);
  if (!reply) return fail(reply.error().message);
  if (reply->status >= 400) return fail(project::describe_api_error(reply->status, reply->body));
  // The new account is only checked; the sign-in brings the session.
  if (auto user = project::parse_user(reply->body); !user)
    return fail("signup reply: " + user.error().message + "; body=" + reply->body);
  return email_login(form.email, form.password);
}

namespace {

// "13" on its own: an address (127.0.0.13), a port (8013) or a time
// (13:05) names no age.
bool names_thirteen(std::string_view text) {
  auto joins = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ':'; };
  for (std::size_t at = text.find("13"); at != std::string_view::npos; at = text.find("13", at + 1)) {
    const bool before = at > 0 && joins(text[at - 1]);
    const bool after = at + 2 < text.size() && joins(text[at + 2]);
    if (!before && !after) return true;
  }
  return false;
}

// A request that got no answer fails as "<method> <address>: <why>". The
// address is not the platform's answer, and its words (the "invalid" of a
// .invalid host, say) tell nothing about the email or the password.
std::string_view without_request(std::string_view text) {
  for (std::string_view method : {"GET ", "POST ", "PUT ", "PATCH ", "DELETE "}) {
    if (!text.starts_with(method)) continue;
    const std::size_t end = text.find(": ", method.size());
    if (end != std::string_view::npos) return text.substr(end + 2);
  }
  return text;
}

}  // namespace

std::string classify_auth_error(std::string_view text) {
  // A request that got no answer says so in a sentence, without the
  // address, which is too long for the form's line.
  const std::string_view why = without_request(text);
  if (why.size() != text.size()) return "Could not reach Halvern Rire: " + std::string(why);
  const std::string lower = ascii_lower(why);
  if (names_thirteen(lower)) return "You must be 13 or older.";
  for (std::string_view word : {"older", "underage", "birth"})
    if (lower.find(word) != std::string::npos) return "You must be 13 or older.";
  for (std::string_view word : {"password", "credential", "invalid", "unauthorized", "http 401", "http 400", "http 403"})
    if (lower.find(word) != std::string::npos) return "Wrong email or password.";
  return std::string(text);
}

}  // namespace hv::player
