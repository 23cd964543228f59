#pragma once
// session.json: the signed-in account's token pair, shared by the launcher
// and the engine program. The pair is sealed under this user's sealing key
// (platform/os/sealed_file.h), bound to a fixed text of the build, and kept
// as {"sealed":"<lowercase hex>"}. The file has no lock: the launcher's
// threads and the engine program all write it, each write atomic, and a
// refresh compares refresh tokens to notice a pair renewed elsewhere.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::project {

// Every program that reads or writes session.json seals with this text; a
// file sealed with another does not open.
inline constexpr std::string_view kSessionFixedText = "Halvern Rire session v1 seal";
static_assert(kSessionFixedText.size() == 28);

struct Tokens {
  std::string access_token;
  std::string refresh_token;
  bool operator==(const Tokens&) const = default;
};

json::Form<Tokens> json_form(json::Tag<Tokens>);

// "Halvern Rire/session.json" in the local application-data folder, or
// relative to the current folder when that folder is unknown.
std::filesystem::path session_file_path();

// The pair in the file: a plain Tokens record is taken as it is, else the
// sealed form is opened. Every failure (missing, unreadable, damaged,
// sealed by someone else or with another fixed text) gives nothing.
std::optional<Tokens> read_session(const std::filesystem::path& path);

// Seals the pair and writes session.json atomically, mode 0600, in folders
// of mode 0700. Fails with "session dir: <error>" or "session write:
// <error>" ("could not seal the session" when sealing failed).
Status write_sealed_session(std::string_view access_token, std::string_view refresh_token);

// The sealed bytes of the file opened: "could not open the sealed session"
// when they are not this user's under the fixed text.
Result<std::string> unseal_session(std::string_view bytes);

// Removes session.json; a file that is not there, or cannot be removed,
// changes nothing.
void delete_session_file();

}  // namespace hv::project
