#pragma once
// Google sign-in through the platform and the player's browser: the
// launcher never talks to Google itself. It checks that the platform offers
// it, listens once on loopback, sends the browser to the platform's start
// page with the hash of a fresh verifier, waits for the browser to come
// back with a code, and exchanges code and verifier for a session. Each
// flow runs on a thread of its own and sends exactly one outcome.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/result.h"
#include "platform/net/loopback.h"
#include "platform/threads/channel_ends.h"
#include "project/session/account_records.h"

namespace hv::player {

namespace google_outcome {
struct SignedIn {
  project::AuthResponse reply;
};
// The platform needs a handle or a birthday first; the grant ("<code>
// <verifier>") carries the sign-up across the pause.
struct NeedsProfile {
  std::string grant;
  std::string display_name;
};
struct Failed {
  std::string text;
};
}  // namespace google_outcome

using GoogleOutcome = std::variant<google_outcome::SignedIn, google_outcome::NeedsProfile, google_outcome::Failed>;

inline constexpr std::string_view kGoogleNotConfigured =
    "Google Sign-In is not configured on the Halvern host yet. Use email for now.";
inline constexpr std::string_view kGoogleTimedOut = "Google Sign-In timed out. Try again.";
inline constexpr std::string_view kGoogleStillNeedsProfile =
    "Still need a valid handle and birthday (13+) to finish your account.";

// Opens an http or https address in the user's browser: xdg-open with the
// address as its one argument, never through a shell. Anything else is
// refused before a program starts.
Status open_in_browser(const std::string& url);

// Who owns the socket at `socket` whose peer is `peer`: the kernel's socket
// table, asked of the browser's end of a callback connection.
using SocketOwner = std::function<std::optional<uint32_t>(net::Endpoint socket, net::Endpoint peer)>;

// How a flow reaches the browser, how long it waits for its return, and
// whose programs it answers.
struct GoogleSettings {
  std::function<Status(const std::string& url)> open_browser = open_in_browser;
  std::chrono::milliseconds callback_wait{std::chrono::seconds(180)};
  SocketOwner socket_owner = net::tcp_socket_owner;
  uint32_t user = net::current_user();
};

// 32 random bytes as 64 lower-case hex digits, and the SHA-256 of those 64
// characters written the same way.
std::string make_verifier();
std::string hash_verifier(std::string_view verifier);

// Waits for the browser's return to the listener and answers it with a
// short page; the decoded code. Connections from another user's programs,
// and requests without a code (a browser's icon request), are closed
// unanswered. Fails with "Google Sign-In timed out. Try again." when none
// comes within the settings' wait.
Result<std::string> serve_google_callback(const net::Listener& listener, const GoogleSettings& settings);

// Trades the grant for a session at the platform.
GoogleOutcome exchange_google_code(std::string_view grant, std::string_view handle, std::string_view birthdate,
                                   std::string_view display_name);

// The bodies of the sign-in and the completion threads.
void start_google_sign_in(ChannelSender<GoogleOutcome> sender, GoogleSettings settings, std::string handle,
                          std::string birthdate, std::string display_name);
void finish_google_sign_up(ChannelSender<GoogleOutcome> sender, std::string grant, std::string handle,
                           std::string birthdate, std::string display_name);

}  // namespace hv::player
