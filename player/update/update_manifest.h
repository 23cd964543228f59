#pragma once
// The signed update manifest: an outer record carrying the release
// description as opaque Base64 bytes and an Ed25519 signature over exactly
// those bytes, and the description itself. Reading is strict (a repeated
// key, a missing one or a wrong type refuses the record; unknown keys are
// skipped); the value checks belong to verification.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::player {

// The launcher's platform: the request paths and the only payload accepted.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
// The programs a release may carry, the launcher first.
inline constexpr std::string_view kLauncherProgram = "halvernplay";
inline constexpr std::string_view kUpdatePrograms[] = {"halvernplay", "halvern-play", "halvern-agent"};

inline constexpr std::uint64_t kManifestLimit = 1'048'576;
inline constexpr std::uint64_t kUpdateFileLimit = 209'715'200;

struct UpdateManifest {
  std::string signed_text;  // the "signed" key: Base64 of the signed bytes
  std::string signature;
};

struct FileEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
};

struct Payload {
  std::uint64_t release = 0;
  std::string platform;
  std::vector<FileEntry> files;
};

json::Form<UpdateManifest> json_form(json::Tag<UpdateManifest>);
json::Form<FileEntry> json_form(json::Tag<FileEntry>);
json::Form<Payload> json_form(json::Tag<Payload>);

Result<UpdateManifest> parse_manifest(std::string_view text);
Result<Payload> parse_payload(std::string_view bytes);

// Standard padded Base64 after trimming white space at both ends: none may
// stand inside, padding must be canonical and the unused low bits zero.
Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace hv::player
