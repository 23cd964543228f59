#pragma once
// The toolchain installer's working steps: where things go, finding and
// probing programs, the cache folder, the Go release list, unpacking the Go
// archive and putting a folder on the user's PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::player {

// What the steps work from: the launcher's own PATH and folders, and the
// download sites. The program uses the projects' official sites; tests give
// loopback ones and a home of their own.
struct ToolchainEnv {
  std::string path_var;
  std::filesystem::path home;        // empty when unknown
  std::filesystem::path local_data;  // $XDG_DATA_HOME; empty when unknown
  std::string rust_site;
  std::string go_site;

  static ToolchainEnv from_process();
  std::filesystem::path go_install_dir() const { return local_data / "Programs" / "Go"; }
  std::filesystem::path cargo_bin() const { return home / ".cargo" / "bin"; }
};

// The first executable regular file of that name in PATH (split at ":", an
// empty entry the current folder), then ~/.cargo/bin, then
// <data>/Programs/Go/bin and <data>/Go/bin.
std::optional<std::filesystem::path> find_program(const ToolchainEnv& env, std::string_view name);

// Whether the program is found and exits with 0 for `argument`, its
// output thrown away.
bool probe_tool(const ToolchainEnv& env, std::string_view name, std::string_view argument);

// <data>/Halvern Rire/toolchain (else under the home folder), made.
Result<std::filesystem::path> toolchain_cache_dir(const ToolchainEnv& env);

// The lower-cased digest of the first file of that name in the list.
Result<std::string> parse_go_release_list(std::string_view text, std::string_view file_name,
                                         std::string_view site_host);

// The host of an address ("https://go.dev/dl/" -> "go.dev").
std::string host_of(std::string_view url);

// Unpacks a Go .tar.gz, whose entries all lie in one top folder "go", as
// the folder `go_dir`. Every entry is checked before anything is written
// (no links, no absolute paths, nothing leading out); the archive is
// unpacked beside `go_dir` and renamed into place, so a failure never
// leaves half a Go. An existing `go_dir` is replaced.
Status unpack_go_archive(const std::filesystem::path& archive, const std::filesystem::path& go_dir);

// Adds `export PATH='<folder>':"$PATH"` to ~/.profile unless a line for
// that folder is there; the file is rewritten atomically.
Status add_to_user_path(const ToolchainEnv& env, const std::filesystem::path& folder);

// The profile line for a folder, its `'` written `'\''`.
std::string profile_path_line(const std::filesystem::path& folder);

}  // namespace hv::player
