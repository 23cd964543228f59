/*
 * Runs a sign-in from start to finish on the calling thread: ask the platform whether Google is
 * enabled, listen on loopback, open the start page, wait for the code, exchange it. The listener
 * comes before the browser because its port is part of the address. Code and verifier travel as
 * one grant string, which a NeedsProfile outcome hands back so that finish_google_sign_up can
 * repeat the exchange alone with a handle and birthdate. Failures on the way become the outcome's
 * text, and both thread bodies send their outcome as the last step.
 */
#include "player/google_auth/google_sign_in.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <thread>

#include "json/read/read.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/http/http_client.h"
#include "net/http/request_reader.h"
#include "platform/os/random.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"
#include "project/session/platform_base.h"

namespace hv::player {
namespace {

constexpr std::string_view kSignedInPage =
    "<!doctype html><html><body style=\"font-family:sans-serif;padding:2rem\"><p>Signed in. You can close this tab "
    "and return to Halvern Rire.</p></body></html>";
// Pins the page's length in bytes, so an edit that changes it does not build until this number is
// changed too.
static_assert(kSignedInPage.size() == 153);
// Connections are served one at a time, so this bounds how long a silent one can hold up the
// browser's.
constexpr auto kHeadWait = std::chrono::seconds(5);

// Gives -1 for anything but a hex digit, which form_decode checks on both digits before it
// combines them.
int form_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form-encoded value: '+' is a space, "%XY" a byte; a lone '%' stays.
std::string form_decode(std::string_view value) {
  std::string bytes;
  // The bound `i + 2 < size` means two characters follow the percent sign. "a%2Fb" gives "a/b", as
  // 2 * 16 + 15 = 47 is the slash, while "%2" and "%zz" stay as written.
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      bytes.push_back(' ');
    } else if (value[i] == '%' && i + 2 < value.size() && form_hex_value(value[i + 1]) >= 0 &&
               form_hex_value(value[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(form_hex_value(value[i + 1]) * 16 + form_hex_value(value[i + 2])));
      i += 2;
    } else {
      bytes.push_back(value[i]);
    }
  }
  // Repaired once at the end and not byte by byte, because a character may be spread over several
  // "%XY" groups.
  return lossy_utf8(bytes);
}

// The code in a callback request's target, or nothing when it has none.
std::optional<std::string> callback_code(std::string_view target) {
  // The target is cut at each '?' and '&', and the first piece that starts with "code=" wins.
  // "/?state=x&code=a%2Fb" gives "/", "state=x" and "code=a%2Fb", so the result is "a/b". An empty
  // "code=" yields an empty code, not nothing.
  std::size_t piece_start = 0;
  while (piece_start <= target.size()) {
    std::size_t piece_end = target.find_first_of("?&", piece_start);
    if (piece_end == std::string_view::npos) piece_end = target.size();
    std::string_view piece = target.substr(piece_start, piece_end - piece_start);
    if (piece.starts_with("code=")) return form_decode(piece.substr(5));
    piece_start = piece_end + 1;
  }
  return std::nullopt;
}

// The platform's refusal: `error` is what the exchange decides on, `message` is what the player
// reads.
struct ExchangeError {
  std::string error;
  std::string message;
};

// The form is built on the first call and shared afterwards. Fields it does not know are ignored,
// so a reply that carries more than these two can still be read.
json::Form<ExchangeError> json_form(json::Tag<ExchangeError>) {
  static const auto form = json::record<ExchangeError>("ExchangeError",
                                                       {
                                                           {"error", &ExchangeError::error},
                                                           {"message", &ExchangeError::message},
                                                       },
                                                       {.positional = false, .ignore_unknown = true});
  return form;
}

GoogleOutcome google_failed(std::string text) { return google_outcome::Failed{std::move(text)}; }

// Whether Google sign-in is on at the platform; the failure's text otherwise.
Status check_google_enabled(const std::string& base) {
  net::HttpRequest request;
  request.url = base + "/v1/auth/google";
  request.connect = std::chrono::seconds(8);
  request.idle = std::chrono::seconds(10);
  request.direct = true;
  auto reply = net::http_call(request);
  if (!reply) {
    if (net::failed_in_body(reply.error()))
      return fail("body: " + reply.error().message);
    return fail("Google status: " + reply.error().message);
  }
  if (reply->status >= 400) return fail("Google status: HTTP " + std::to_string(reply->status));
  auto parsed = json::parse(reply->body);
  if (!parsed) return fail("status json: " + parsed.error().message);
  // Only an object whose "enabled" is the boolean true passes; a missing field, the string "true"
  // or a bare array all count as not configured.
  const json::Value* enabled = parsed->is_object() ? parsed->find("enabled") : nullptr;
  if (!enabled || !enabled->is_bool() || !enabled->as_bool()) return fail(std::string(kGoogleNotConfigured));
  return {};
}

}  // namespace

// Hex output never contains a space, which the split of the grant at its last space relies on.
std::string make_verifier() {
  std::array<std::byte, 32> bytes;
  random_bytes(bytes);
  return lower_hex(bytes);
}

// The browser's address carries this hash; the verifier itself goes to the platform with the
// exchange, which ties the code to this launcher.
std::string hash_verifier(std::string_view verifier) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return lower_hex(std::as_bytes(std::span(digest)));
}

Result<std::string> serve_google_callback(const net::Listener& listener, const GoogleSettings& settings) {
  // Accepting gives up every 100 ms, so the deadline is seen in time.
  if (auto set = net::set_receive_timeout(listener.socket, std::chrono::milliseconds(100)); !set)
    return fail("listen nonblocking: " + set.error().message);
  // Fixed once before the loop, so connections that are turned away do not lengthen the wait. The
  // steady clock keeps it unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + settings.callback_wait;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return fail(std::string(kGoogleTimedOut));
    auto conn = net::accept_connection(listener);
    if (!conn) {
      // Only a failed listener ends the wait; other accept failures, such as the 100 ms running
      // out, go round to the deadline check.
      if (conn.error() == net::AcceptFailure::Failed) return fail("local callback: the listener failed");
      continue;
    }
    // The code is as good as a password until it is exchanged: only this
    // user's own programs (the browser) are answered.
    const auto owner = settings.socket_owner(conn->peer, conn->local);
    // An owner that cannot be found is turned away like another user's.
    if (!owner || *owner != settings.user) continue;
    // The whole head, however the browser splits it, within 5 s and the
    // sign-in's own time.
    net::RequestReader reader(conn->socket, std::min(deadline, std::chrono::steady_clock::now() + kHeadWait));
    Result<net::RequestHead> head = net::read_request_head(reader);
    // A late or malformed head costs this connection alone, and the wait goes on.
    if (!head) continue;
    auto code = callback_code(head->target);
    if (!code) continue;
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(kSignedInPage.size()) + "\r\nConnection: close\r\n\r\n" +
                               std::string(kSignedInPage);
    (void)net::send_all(conn->socket, answer);
    // The result of the send is ignored: the code is already in hand, and a browser that misses
    // the page must not fail the sign-in.
    return std::move(*code);
  }
}

GoogleOutcome exchange_google_code(std::string_view grant, std::string_view handle, std::string_view birthdate,
                                   std::string_view display_name) {
  // The verifier is hex and never holds a space, while a code may: the
  // grant splits at its last space.
  const std::size_t space = grant.rfind(' ');
  // "a b 9f" splits into the code "a b" and the verifier "9f". Without a space, rfind gives npos,
  // so the whole grant is the code and the verifier is empty.
  const std::string_view code = grant.substr(0, space);
  const std::string_view verifier = space == std::string_view::npos ? std::string_view{} : grant.substr(space + 1);
  json::Value body = json::Value::object();
  body.set("birthdate", birthdate);
  body.set("code", code);
  body.set("code_verifier", verifier);
  body.set("display_name", display_name);
  body.set("handle", handle);
  net::HttpRequest request;
  request.method = "POST";
  request.url = project::platform_base_url_from_env() + "/v1/auth/google/exchange";
  request.headers.push_back({"Content-Type", "application/json", false});
  request.body = json::to_text(body);
  request.connect = std::chrono::seconds(8);
  request.idle = std::chrono::seconds(20);
  request.direct = true;
  auto reply = net::http_call(request);
  if (!reply) {
    if (net::failed_in_body(reply.error()))
      return google_failed("body: " + reply.error().message);
    return google_failed("Google exchange: " + reply.error().message);
  }
  if (reply->status < 400) {
    auto read = project::parse_auth_response(reply->body);
    if (!read) return google_failed("exchange reply: " + read.error().message + "; body=" + reply->body);
    return google_outcome::SignedIn{std::move(*read)};
  }
  // Fallbacks for a reply that is not the expected JSON: status 502 with an HTML body gives the
  // error "http_502" and the message "HTTP 502".
  const std::string status_code = "http_" + std::to_string(reply->status);
  std::string error = status_code;
  std::string message = "HTTP " + std::to_string(reply->status);
  if (auto read = json::read_text<ExchangeError>(reply->body)) {
    if (!read->error.empty()) error = read->error;
    message = read->message.empty() ? error : read->message;
  }
  // The player is asked for a profile only when the field was sent blank. The same error for a
  // value that was given ends as a failure showing the platform's message.
  const bool needs_handle = error == "handle_required" && trim_white_space(handle).empty();
  const bool needs_birthdate = error == "invalid_birthdate" && trim_white_space(birthdate).empty();
  if (needs_handle || needs_birthdate) return google_outcome::NeedsProfile{std::string(grant), std::string(display_name)};
  return google_failed(std::move(message));
}

void start_google_sign_in(ChannelSender<GoogleOutcome> sender, GoogleSettings settings, std::string handle,
                          std::string birthdate, std::string display_name) {
  // Called on the spot, so that each early return still reaches the single send below.
  auto outcome = [&]() -> GoogleOutcome {
    const std::string base = project::platform_base_url_from_env();
    if (auto enabled = check_google_enabled(base); !enabled) return google_failed(enabled.error().message);
    // Port 0 lets the system choose a free port, which is read back from the listener for the
    // address.
    auto listener = net::listen_loopback(0);
    if (!listener) return google_failed("local listen: " + listener.error().message);
    const std::string verifier = make_verifier();
    const std::string url = base + "/v1/auth/google/start?redirect_port=" + std::to_string(listener->local.port) +
                            "&verifier_hash=" + hash_verifier(verifier);
    if (auto opened = settings.open_browser(url); !opened) {
      // The prefix is added only where the opener has not put it there already.
      const std::string& text = opened.error().message;
      return google_failed(text.starts_with("open browser: ") ? text : "open browser: " + text);
    }
    auto code = serve_google_callback(*listener, settings);
    if (!code) return google_failed(code.error().message);
    return exchange_google_code(*code + " " + verifier, handle, birthdate, display_name);
  }();
  sender.send(std::move(outcome));
}

void finish_google_sign_up(ChannelSender<GoogleOutcome> sender, std::string grant, std::string handle,
                           std::string birthdate, std::string display_name) {
  GoogleOutcome outcome = exchange_google_code(grant, handle, birthdate, display_name);
  // A second request for a profile becomes a failure, so the completion step cannot lead back to
  // itself.
  if (std::holds_alternative<google_outcome::NeedsProfile>(outcome))
    outcome = google_failed(std::string(kGoogleStillNeedsProfile));
  sender.send(std::move(outcome));
}

}  // namespace hv::player
