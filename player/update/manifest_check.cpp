/*
 * Decides whether a manifest announces a release that may be installed here, and fetches the
 * current one over HTTP. The outer record is decoded, the signature is checked over the decoded
 * bytes, and only then is the payload read from those same bytes and its values tested. The fetch
 * and the later check of a stage both go through verify_update_manifest, so a stored manifest
 * meets the same rules as a fresh one.
 */
#include "player/update/manifest_check.h"

#include <chrono>

#include "json/files/text_file.h"
#include "net/http/http_client.h"
#include "player/toolchain/downloads.h"

namespace hv::player {

Result<UpdateKey> load_update_key(std::string_view base64) {
  auto bytes = decode_base64_strict(base64);
  if (!bytes) return fail("update key: " + bytes.error().message);
  // The copy below writes into an array of exactly this length, so a longer key would run past its
  // end.
  if (bytes->size() != crypto_sign_PUBLICKEYBYTES) return fail("update key: wrong length");
  UpdateKey key;
  std::copy(bytes->begin(), bytes->end(), key.bytes.begin());
  // sodium_init returns 1 when the library is already running, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return fail("update key: the crypto library did not start");
  if (crypto_core_ed25519_is_valid_point(key.bytes.data()) != 1) return fail("update key: not a valid curve point");
  return key;
}

bool names_contain(std::span<const std::string> names, std::string_view name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

namespace {

// Matches whole names, so an accepted name has no slash or dot in it. Other code relies on this
// when it joins the name to the stage and install folders and to the request path.
bool allowed_update_name(std::string_view name) {
  for (std::string_view allowed : kUpdatePrograms)
    if (name == allowed) return true;
  return false;
}

bool hex_digest(std::string_view text) {
  // A SHA-256 digest has 32 bytes, two hex digits each.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

Result<Payload> verify_update_manifest(std::string_view text, const UpdateKey& key, std::uint64_t own_release) {
  auto manifest = parse_manifest(text);
  if (!manifest) return fail("update manifest: " + manifest.error().message);
  auto signed_bytes = decode_base64_strict(manifest->signed_text);
  if (!signed_bytes) return fail("update manifest: " + signed_bytes.error().message);
  auto signature = decode_base64_strict(manifest->signature);
  if (!signature) return fail("update signature: " + signature.error().message);
  // crypto_sign_verify_detached takes no signature length and reads crypto_sign_BYTES bytes, so a
  // shorter one must be stopped here.
  if (signature->size() != crypto_sign_BYTES) return fail("update signature: signature error");
  if (sodium_init() < 0 ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(signed_bytes->data()), signed_bytes->size(),
                                  key.bytes.data()) != 0)
    return fail("update signature does not match");
  // Reads the bytes that were just verified, never the outer text, so no unsigned value gets into
  // the result.
  auto payload = parse_payload(*signed_bytes);
  if (!payload) return fail("update payload: " + payload.error().message);
  // The signature alone does not settle this: a manifest for another platform can be signed just
  // as validly.
  if (payload->platform != kUpdatePlatform)
    return fail("update is for " + payload->platform + ", not " + std::string(kUpdatePlatform));
  // Keeps an old manifest, still validly signed, from installing an earlier release: with
  // own_release 20, release 20 is refused and 21 passes.
  if (payload->release <= own_release)
    return fail("update " + std::to_string(payload->release) + " is not newer than " + std::to_string(own_release));
  std::vector<std::string> seen;
  for (const FileEntry& f : payload->files) {
    if (!allowed_update_name(f.name)) return fail("update lists a file that is not allowed: " + f.name);
    // Each program is swapped once per update; a second swap would replace the ".old" copy of the
    // earlier program with the new one.
    if (names_contain(seen, f.name)) return fail("update lists " + f.name + " twice");
    if (f.size > kUpdateFileLimit) return fail("update file " + f.name + " is too large");
    if (!hex_digest(f.sha256)) return fail("update file " + f.name + " has a bad hash");
    seen.push_back(f.name);
  }
  // The other programs may be left out, but the launcher must be in every release.
  if (!names_contain(seen, kLauncherProgram)) return fail("update has no " + std::string(kLauncherProgram));
  return payload;
}

// The result is a view into the caller's text and is empty when that text is nothing but slashes.
std::string_view trim_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

Result<ManifestCheck> fetch_update_manifest(std::string_view base, std::uint64_t own_release, const UpdateKey& key) {
  std::string address =
      std::string(trim_trailing_slashes(base)) + "/v1/client/" + std::string(kUpdatePlatform) + "/manifest";
  net::HttpRequest request;
  request.url = address;
  request.headers.push_back({"User-Agent", std::string(kToolchainUserAgent)});
  request.connect = std::chrono::seconds(3);
  request.idle = std::chrono::seconds(4);
  request.max_body = kManifestLimit;
  auto response = net::http_call(request);
  if (!response) {
    if (response.error().kind == net::HttpFailure::TooLarge) return fail("update manifest is too large");
    if (response.error().kind == net::HttpFailure::CutOff || response.error().kind == net::HttpFailure::Stalled)
      return fail("update manifest: " + response.error().message);
    return fail("GET " + address + ": " + response.error().message);
  }
  if (response->status >= 400) {
    // Tested before the general error, since 404 is the one error status that is an ordinary
    // answer.
    if (response->status == 404) return NothingNewer{};
    return fail("GET " + address + ": HTTP " + std::to_string(response->status));
  }
  if (!json::is_utf8(response->body)) return fail("update manifest is not text");
  auto verified = verify_update_manifest(response->body, key, own_release);
  // The payload owns its strings, so the body can be moved out after it was read.
  if (verified) return NewerRelease{std::move(*verified), std::move(response->body)};
  // A stale or foreign manifest that announces nothing newer is no failure.
  if (auto manifest = parse_manifest(response->body)) {
    // This second reading skips the signature, so it may only turn an error into NothingNewer and
    // never yields a release. With own_release 20, a payload for another platform with release 20
    // ends as NothingNewer, while release 21 with a bad signature keeps its error.
    if (auto bytes = decode_base64_strict(manifest->signed_text)) {
      if (auto payload = parse_payload(*bytes); payload && payload->release <= own_release) return NothingNewer{};
    }
  }
  return std::unexpected(verified.error());
}

}  // namespace hv::player
