#pragma once
// Proving a manifest to be the publisher's and deciding whether it
// announces a release this launcher may install, and asking the platform
// for the current one.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/result.h"
#include "player/update/update_manifest.h"

namespace hv::player {

struct UpdateKey {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> bytes{};
};

// The publisher's key from its 44-character Base64 text, checked to be a
// valid curve point.
Result<UpdateKey> load_update_key(std::string_view base64);

bool names_contain(std::span<const std::string> names, std::string_view name);

// The Payload of a manifest that passes every check, or the message of the
// first that fails. The signature check is strict: a canonical s, R and A
// not of small order, and the equation without the cofactor.
Result<Payload> verify_update_manifest(std::string_view text, const UpdateKey& key, std::uint64_t own_release);

// The base address without its trailing slashes.
std::string_view trim_trailing_slashes(std::string_view base);

struct NewerRelease {
  Payload payload;
  std::string manifest_text;  // exactly as received
};
struct NothingNewer {};
using ManifestCheck = std::variant<NewerRelease, NothingNewer>;

// GET <base>/v1/client/linux-x86_64/manifest with a 3 s connect and 4 s
// read limit; 404 is nothing newer, and so is a manifest that fails its
// checks while announcing nothing newer.
Result<ManifestCheck> fetch_update_manifest(std::string_view base, std::uint64_t own_release, const UpdateKey& key);

}  // namespace hv::player
