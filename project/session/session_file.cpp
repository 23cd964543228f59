#include "project/session/session_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "json/read/read.h"
#include "json/text/json_quote.h"
#include "platform/fs/files.h"
#include "platform/os/folders.h"
#include "platform/os/sealed_file.h"
#include "platform/text/hex.h"

namespace hv::project {
namespace {

// The file holds a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kSessionFileLimit = 1 << 20;

struct SealedSession {
  std::string sealed;
};

json::Form<SealedSession> json_form(json::Tag<SealedSession>) {
  static const auto form = json::record<SealedSession>(
      "Sealed", {{"sealed", &SealedSession::sealed, json::required}}, {.ignore_unknown = true});
  return form;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode_session_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit_value(hex[i]);
    const int low = hex_digit_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

std::string compact_tokens(std::string_view access_token, std::string_view refresh_token) {
  std::string out = "{\"access_token\":";
  json::append_json_string(out, access_token);
  out += ",\"refresh_token\":";
  json::append_json_string(out, refresh_token);
  out += '}';
  return out;
}

}  // namespace

json::Form<Tokens> json_form(json::Tag<Tokens>) {
  static const auto form = json::record<Tokens>("Tokens",
                                                {
                                                    {"access_token", &Tokens::access_token, json::required},
                                                    {"refresh_token", &Tokens::refresh_token, json::required},
                                                },
                                                {.ignore_unknown = true});
  return form;
}

std::filesystem::path session_file_path() {
  const std::filesystem::path local = local_data_folder();
  const std::filesystem::path folder = local.empty() ? std::filesystem::path("Halvern Rire") : local / "Halvern Rire";
  return folder / "session.json";
}

Result<std::string> unseal_session(std::string_view bytes) {
  auto plain = SealedFolder::for_user().open(bytes, kSessionFixedText);
  if (!plain) return fail("could not open the sealed session");
  return plain;
}

std::optional<Tokens> read_session(const std::filesystem::path& path) {
  // A link planted in its place could hand the programs a pair of another
  // account's, or make them read what the link points at.
  auto text = read_file_no_link(path, kSessionFileLimit);
  if (!text) return std::nullopt;
  if (auto plain = json::read_text<Tokens>(*text)) return *plain;
  auto sealed = json::read_text<SealedSession>(*text);
  if (!sealed) return std::nullopt;
  auto bytes = decode_session_hex(sealed->sealed);
  if (!bytes) return std::nullopt;
  auto opened = unseal_session(*bytes);
  if (!opened) return std::nullopt;
  auto tokens = json::read_text<Tokens>(*opened);
  if (!tokens) return std::nullopt;
  return *tokens;
}

Status write_sealed_session(std::string_view access_token, std::string_view refresh_token) {
  const std::filesystem::path path = session_file_path();
  if (path.has_parent_path()) {
    if (auto made = make_private_folders(path.parent_path()); !made) return fail("session dir: " + made.error().message);
    // A folder made earlier by someone less careful is closed to others too.
    struct stat st {};
    if (::stat(path.parent_path().c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
      ::chmod(path.parent_path().c_str(), 0700);
  }
  auto sealed = SealedFolder::for_user().seal(compact_tokens(access_token, refresh_token), kSessionFixedText);
  if (!sealed) return fail("session write: could not seal the session");
  const std::string file = "{\"sealed\":\"" + lower_hex(std::as_bytes(std::span(*sealed))) + "\"}";
  if (auto written = write_private_file(path, file); !written) return fail("session write: " + written.error().message);
  return {};
}

void delete_session_file() {
  std::error_code ignored;
  std::filesystem::remove(session_file_path(), ignored);
}

}  // namespace hv::project
