/*
 * Maps the JSON of an update manifest to structs and decodes its Base64 fields. Reading takes two
 * passes: parse_manifest reads the outer record, decode_base64_strict turns its signed text into
 * bytes, and parse_payload reads the release from those bytes. The split lets the caller check the
 * signature over the exact bytes before it reads them as JSON.
 */
#include "player/update/update_manifest.h"

#include <sodium.h>

#include "json/read/read.h"
#include "platform/text/ascii_space.h"

namespace hv::player {

json::Form<UpdateManifest> json_form(json::Tag<UpdateManifest>) {
  // Built on the first call and kept; the language makes this initialisation safe when threads
  // arrive together. Unknown keys are ignored, so a manifest can gain fields without being refused
  // here.
  static const auto form = json::record<UpdateManifest>("UpdateManifest",
                                                        {
                                                            {"signed", &UpdateManifest::signed_text, json::required},
                                                            {"signature", &UpdateManifest::signature, json::required},
                                                        },
                                                        {.positional = false, .ignore_unknown = true});
  return form;
}

json::Form<FileEntry> json_form(json::Tag<FileEntry>) {
  // Checks presence and type only: any name, size or hash text gets through, and
  // verify_update_manifest judges the values.
  static const auto form = json::record<FileEntry>("FileEntry",
                                                   {
                                                       {"name", &FileEntry::name, json::required},
                                                       {"size", &FileEntry::size, json::required},
                                                       {"sha256", &FileEntry::sha256, json::required},
                                                   },
                                                   {.positional = false, .ignore_unknown = true});
  return form;
}

json::Form<Payload> json_form(json::Tag<Payload>) {
  // An empty "files" list has the right type, so it is left to verification, which refuses it for
  // lacking the launcher.
  static const auto form = json::record<Payload>("Payload",
                                                 {
                                                     {"release", &Payload::release, json::required},
                                                     {"platform", &Payload::platform, json::required},
                                                     {"files", &Payload::files, json::required},
                                                 },
                                                 {.positional = false, .ignore_unknown = true});
  return form;
}

Result<UpdateManifest> parse_manifest(std::string_view text) { return json::read_text<UpdateManifest>(text); }

Result<Payload> parse_payload(std::string_view bytes) { return json::read_text<Payload>(bytes); }

Result<std::string> decode_base64_strict(std::string_view text) {
  text = trim_ascii_space(text);
  // Padded Base64 comes in groups of four characters, so another length cannot be right. The test
  // also makes the buffer size below an exact upper bound.
  if (text.size() % 4 != 0) return fail("Base64 text of " + std::to_string(text.size()) + " characters is not padded");
  // Three bytes for each group of four, before padding is known: a 44-character key reserves 33
  // bytes, its single "=" makes the decoded length 32, and the resize below drops the spare byte.
  // Empty text decodes to an empty string, which the length checks on key and signature refuse.
  std::string out(text.size() / 4 * 3, '\0');
  std::size_t length = 0;
  // No end pointer and no ignored characters: the whole text must decode,
  // and libsodium refuses non-zero unused bits and bad padding.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fail("invalid Base64 text");
  out.resize(length);
  return out;
}

}  // namespace hv::player
